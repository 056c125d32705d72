#include "tests/ui/win32/Win32LayoutReader.h"

#include <commctrl.h>

#include <set>

#include "platform/WideText.h"

namespace orvane::testing {

namespace {

using form::Kind;

std::string Text(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return Utf8FromWide(text);
}

std::string MenuText(HMENU menu, UINT position) {
  wchar_t text[256] = {};
  GetMenuStringW(menu, position, text, 256, MF_BYPOSITION);
  return Utf8FromWide(text);
}

}  // namespace

int Win32LayoutReader::Unscale(int pixels) const {
  return MulDiv(pixels, win32::kDesignedDpi, form_.Dpi());
}

form::ControlReading Win32LayoutReader::Read(const form::Control& control) {
  form::ControlReading reading;
  HWND handle = form_.ControlWindow(control.name);
  if (!handle || !IsWindow(handle))
    return reading;
  reading.found = true;
  RECT rect{};
  GetWindowRect(handle, &rect);
  MapWindowPoints(nullptr, form_.Window(), reinterpret_cast<POINT*>(&rect), 2);
  if (HWND group = form_.ControlWindow(control.parent)) {
    RECT group_rect{};
    GetWindowRect(group, &group_rect);
    MapWindowPoints(nullptr, form_.Window(), reinterpret_cast<POINT*>(&group_rect), 2);
    OffsetRect(&rect, -group_rect.left, -group_rect.top);
  }
  reading.rect = {Unscale(rect.left), Unscale(rect.top), Unscale(rect.right - rect.left),
                  Unscale(rect.bottom - rect.top)};
  reading.enabled = IsWindowEnabled(handle);
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(handle, WM_GETFONT, 0, 0)), sizeof font, &font);
  reading.font = {Unscale(font.lfHeight), font.lfWeight >= FW_BOLD};
  if (control.kind != Kind::StatusBar && control.kind != Kind::Picture)
    reading.caption = Text(handle);
  switch (control.kind) {
    case Kind::Button:
      reading.text_color = CaptionColor(handle);
      break;
    case Kind::CheckBox:
    case Kind::RadioItem:
      reading.checked = SendMessageW(handle, BM_GETCHECK, 0, 0) == BST_CHECKED;
      break;
    case Kind::ComboBox: {
      const auto count = SendMessageW(handle, CB_GETCOUNT, 0, 0);
      for (WPARAM i = 0; i < static_cast<WPARAM>(count); ++i) {
        std::wstring item(static_cast<std::size_t>(SendMessageW(handle, CB_GETLBTEXTLEN, i, 0)),
                          L'\0');
        SendMessageW(handle, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
        reading.items.push_back(Utf8FromWide(item));
      }
      reading.selected_item = static_cast<int>(SendMessageW(handle, CB_GETCURSEL, 0, 0));
      break;
    }
    case Kind::StatusBar:
      reading.panels = static_cast<int>(SendMessageW(handle, SB_GETPARTS, 0, 0));
      break;
    default:
      break;
  }
  return reading;
}

std::optional<Colorref> Win32LayoutReader::CaptionColor(HWND button) const {
  RECT rect{};
  GetClientRect(button, &rect);
  HDC screen = GetDC(button);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, rect.right, rect.bottom);
  HGDIOBJ old = SelectObject(dc, bitmap);
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_BUTTON;
  item.CtlID = static_cast<UINT>(GetDlgCtrlID(button));
  item.itemAction = ODA_DRAWENTIRE;
  item.hwndItem = button;
  item.hDC = dc;
  item.rcItem = rect;
  SendMessageW(form_.Window(), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
  std::set<COLORREF> colors;
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // Inside the frame's edges, which have colours of their own.
  for (int y = 4; y < rect.bottom - 4; ++y) {
    for (int x = 4; x < rect.right - 4; ++x) {
      const COLORREF pixel = GetPixel(dc, x, y);
      if (pixel != face)
        colors.insert(pixel);
    }
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(button, screen);
  if (colors.size() != 1)
    return std::nullopt;
  return static_cast<Colorref>(*colors.begin());
}

// Windows moves the focus through the controls in their order as siblings.
std::vector<std::string> Win32LayoutReader::TabOrder() {
  std::vector<std::string> order;
  for (HWND child = GetWindow(form_.Window(), GW_CHILD); child;
       child = GetWindow(child, GW_HWNDNEXT)) {
    const form::Control* control = form::FindControl(form_.NameOf(child));
    if (control && form::TakesFocus(control->kind))
      order.push_back(std::string(control->name));
  }
  return order;
}

// The described item the window gave a command identifier to.
std::string Win32LayoutReader::NameOfCommand(UINT id) const {
  for (const form::MenuItem& item : form::Menu()) {
    if (form_.MenuCommand(item.name) == id)
      return std::string(item.name);
  }
  return {};
}

std::vector<form::MenuReading> Win32LayoutReader::Menu() {
  std::vector<form::MenuReading> menu;
  HMENU bar = form_.MenuBar();
  for (int i = 0; i < GetMenuItemCount(bar); ++i) {
    const UINT position = static_cast<UINT>(i);
    const UINT state = GetMenuState(bar, position, MF_BYPOSITION);
    const bool enabled = !(state & (MF_GRAYED | MF_DISABLED));
    HMENU submenu = GetSubMenu(bar, i);
    std::string heading = submenu ? std::string(form_.NameOfSubmenu(submenu)) : std::string();
    if (!submenu)
      heading = NameOfCommand(GetMenuItemID(bar, i));
    menu.push_back({heading, MenuText(bar, position), {}, enabled, false});
    if (!submenu)
      continue;
    for (int j = 0; j < GetMenuItemCount(submenu); ++j) {
      const UINT item_position = static_cast<UINT>(j);
      const UINT id = GetMenuItemID(submenu, j);
      const UINT item_state = GetMenuState(submenu, item_position, MF_BYPOSITION);
      const std::string name = NameOfCommand(id);
      // A Win32 menu item has no checkable flag: any item takes a check mark. The description's
      // is taken; Win32FormTest turns the item on and off.
      const form::MenuItem* described = form::FindMenuItem(name);
      menu.push_back({name, MenuText(submenu, item_position), heading,
                      !(item_state & (MF_GRAYED | MF_DISABLED)), (item_state & MF_SEPARATOR) != 0,
                      described && described->checkable, (item_state & MF_CHECKED) != 0});
    }
  }
  return menu;
}

}  // namespace orvane::testing

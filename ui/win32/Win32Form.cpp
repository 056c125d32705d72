#include "ui/win32/Win32Form.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>

#include "commands/CancelRequested.h"
#include "platform/WideText.h"
#include "ui/win32/ControlIds.h"
#include "ui/win32/Resources.h"
#include "ui/win32/WindowOwner.h"

namespace orvane::win32 {

namespace {

using form::Kind;

constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// The drop-down list's height below a combo box's edit field.
constexpr int kDropDownHeight = 200;

std::size_t IndexOf(std::string_view name) {
  const auto controls = form::Controls();
  return static_cast<std::size_t>(
      std::find_if(controls.begin(), controls.end(),
                   [name](const form::Control& control) { return control.name == name; }) -
      controls.begin());
}

struct ControlClass {
  const wchar_t* name;
  DWORD style;
  DWORD ex_style;
};

// The standard control that stands for each kind, with its settings.
ControlClass ClassFor(const form::Control& control) {
  switch (control.kind) {
    case Kind::Label:
      return {L"STATIC", SS_LEFT | SS_NOPREFIX, 0};
    case Kind::Picture:
      return {L"STATIC", SS_BITMAP | SS_REALSIZECONTROL, 0};
    case Kind::ProgressBar:
      return {PROGRESS_CLASSW, PBS_SMOOTH, 0};
    case Kind::Memo:
      return {L"EDIT", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
              WS_EX_CLIENTEDGE};
    case Kind::ComboBox:
      return {WC_COMBOBOXW, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 0};
    case Kind::StatusBar:
      return {STATUSCLASSNAMEW, CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER, 0};
    case Kind::Button:
      return {L"BUTTON", BS_OWNERDRAW | WS_TABSTOP, 0};
    case Kind::RadioGroup:
      return {L"BUTTON", BS_GROUPBOX, 0};
    case Kind::RadioItem:
      return {L"BUTTON", BS_AUTORADIOBUTTON | WS_TABSTOP, 0};
    case Kind::CheckBox:
      return {L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 0};
  }
  return {L"STATIC", 0, 0};
}

// The window's controls in the order they are made: the tab order first, as Windows takes the
// controls' order for it, then the others (a group box behind its items).
std::vector<const form::Control*> CreationOrder() {
  std::vector<const form::Control*> order;
  for (std::string_view name : form::TabOrder())
    order.push_back(form::FindControl(name));
  for (const form::Control& control : form::Controls()) {
    if (std::find(order.begin(), order.end(), &control) == order.end())
      order.push_back(&control);
  }
  return order;
}

HFONT MakeFont(const form::Font& font, int dpi) {
  return CreateFontW(MulDiv(font.height, dpi, kDesignedDpi), 0, 0, 0,
                     font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, WideFromUtf8(form::kFontFace).c_str());
}

}  // namespace

Win32Form::Win32Form(HINSTANCE instance, ProgrammerLink& link, Clock& clock, Win32Dialogs dialogs)
    : instance_(instance),
      dialogs_(std::move(dialogs)),
      console_(*this),
      context_{link, console_, clock},
      controls_(form::Controls().size(), nullptr) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(ORVANE_ICON));
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kMainWindowClass;
  RegisterClassExW(&window_class);  // fails harmlessly for a second window

  HDC screen = GetDC(nullptr);
  dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  MakeFonts();
  CreateMenuBar();
  const form::Window& described = form::MainWindow();
  CreateWindowExW(WS_EX_CONTROLPARENT, kMainWindowClass, WideFromUtf8(described.caption).c_str(),
                  kWindowStyle, Scale(described.frame.left), Scale(described.frame.top), 0, 0,
                  nullptr, menu_bar_, instance, this);
  if (!window_)
    throw std::runtime_error("the main window could not be created");
  CreateControls();
  Layout();
}

Win32Form::~Win32Form() {
  if (window_)
    DestroyWindow(window_);
  for (HGDIOBJ object : {static_cast<HGDIOBJ>(window_font_), static_cast<HGDIOBJ>(button_font_),
                         static_cast<HGDIOBJ>(picture_)}) {
    if (object)
      DeleteObject(object);
  }
}

HWND Win32Form::ControlWindow(std::string_view name) const {
  const std::size_t index = IndexOf(name);
  return index < controls_.size() ? controls_[index] : nullptr;
}

UINT Win32Form::MenuCommand(std::string_view name) const {
  return MenuItemId(name);
}

std::string_view Win32Form::NameOf(HWND control) const {
  const auto found = std::find(controls_.begin(), controls_.end(), control);
  if (found == controls_.end() || !control)
    return {};
  return form::Controls()[static_cast<std::size_t>(found - controls_.begin())].name;
}

std::string_view Win32Form::NameOfSubmenu(HMENU submenu) const {
  const auto found = submenus_.find(submenu);
  return found == submenus_.end() ? std::string_view{} : found->second;
}

int Win32Form::Scale(int pixels) const {
  return MulDiv(pixels, dpi_, kDesignedDpi);
}

void Win32Form::MakeFonts() {
  for (HFONT font : {window_font_, button_font_}) {
    if (font)
      DeleteObject(font);
  }
  window_font_ = MakeFont(form::kWindowFont, dpi_);
  button_font_ = MakeFont(form::kButtonFont, dpi_);
}

void Win32Form::CreateMenuBar() {
  menu_bar_ = CreateMenu();
  const auto menu = form::Menu();
  for (const form::MenuItem& item : menu) {
    const UINT id = MenuItemId(item.name);
    const UINT state = item.enabled_at_start ? MF_ENABLED : MF_GRAYED;
    const std::wstring caption = WideFromUtf8(item.caption);
    if (!item.heading.empty()) {
      HMENU submenu = nullptr;
      for (const auto& [handle, name] : submenus_) {
        if (name == item.heading)
          submenu = handle;
      }
      if (item.separator) {
        AppendMenuW(submenu, MF_SEPARATOR, id, nullptr);
      } else {
        AppendMenuW(submenu, MF_STRING | MF_UNCHECKED | state, id, caption.c_str());
      }
      continue;
    }
    const bool has_items = std::any_of(menu.begin(), menu.end(), [&item](const auto& other) {
      return other.heading == item.name;
    });
    if (has_items) {
      HMENU submenu = CreatePopupMenu();
      submenus_[submenu] = item.name;
      AppendMenuW(menu_bar_, MF_POPUP | state, reinterpret_cast<UINT_PTR>(submenu),
                  caption.c_str());
    } else {
      AppendMenuW(menu_bar_, MF_STRING | state, id, caption.c_str());
    }
  }
}

void Win32Form::CreateControls() {
  const auto controls = form::Controls();
  for (const form::Control* control : CreationOrder()) {
    const std::size_t index = IndexOf(control->name);
    const ControlClass control_class = ClassFor(*control);
    const bool first_radio_item = control->kind == Kind::RadioItem &&
                                  form::FindControl(control->parent) &&
                                  &controls[IndexOf(control->parent) + 1] == control;
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | control_class.style |
                        (first_radio_item ? WS_GROUP : 0);
    HWND handle =
        CreateWindowExW(control_class.ex_style, control_class.name,
                        WideFromUtf8(control->caption).c_str(), style, 0, 0, 0, 0, window_,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ControlId(control->name))),
                        instance_, nullptr);
    controls_[index] = handle;
    switch (control->kind) {
      case Kind::Picture:
        picture_ =
            static_cast<HBITMAP>(LoadImageW(instance_, MAKEINTRESOURCEW(ORVANE_CARTRIDGE_BITMAP),
                                            IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
        SendMessageW(handle, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture_));
        break;
      case Kind::ProgressBar:
        // The themed bar ignores a bar colour; this one bar is drawn unthemed so it takes one.
        SetWindowTheme(handle, L" ", L" ");
        SendMessageW(handle, PBM_SETRANGE32, 0, 100);
        break;
      case Kind::Memo:
        SendMessageW(handle, EM_SETLIMITTEXT, 0, 0);  // no limit: the log only grows
        break;
      case Kind::ComboBox:
        for (std::string_view item : control->items)
          SendMessageW(handle, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(WideFromUtf8(item).c_str()));
        SendMessageW(handle, CB_SETCURSEL, static_cast<WPARAM>(control->selected_item), 0);
        break;
      case Kind::CheckBox:
      case Kind::RadioItem:
        SendMessageW(handle, BM_SETCHECK, control->checked ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
      default:
        break;
    }
  }
}

RECT Win32Form::Placement(const form::Control& control) const {
  form::Rect rect = control.rect;
  if (const form::Control* group = form::FindControl(control.parent)) {
    rect.left += group->rect.left;
    rect.top += group->rect.top;
  }
  int width = Scale(rect.width);
  if (control.sizing == form::Sizing::AtLeastCaption)
    width = std::max(width, CaptionWidth(control));
  if (control.sizing == form::Sizing::FitsCaption)
    width = CaptionWidth(control);
  const int left = Scale(rect.left);
  const int top = Scale(rect.top);
  return {left, top, left + width, top + Scale(rect.height)};
}

// The caption's width in the control's font, as the control holds it now.
int Win32Form::CaptionWidth(const form::Control& control) const {
  HWND handle = ControlWindow(control.name);
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(handle)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(handle, text.data(), static_cast<int>(text.size()))));
  HDC dc = GetDC(handle);
  HGDIOBJ old = SelectObject(dc, control.font.bold ? button_font_ : window_font_);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(handle, dc);
  return size.cx;
}

void Win32Form::Layout() {
  const form::Window& described = form::MainWindow();
  RECT frame{0, 0, Scale(described.frame.width), Scale(described.frame.height)};
  // The system draws a per-monitor window's border, caption and menu bar at the window's dpi,
  // which AdjustWindowRectEx does not know (it gives them at the system's).
  AdjustWindowRectExForDpi(&frame, kWindowStyle, TRUE, WS_EX_CONTROLPARENT,
                           GetDpiForWindow(window_));
  SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const auto controls = form::Controls();
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const form::Control& control = controls[i];
    HWND handle = controls_[i];
    SendMessageW(handle, WM_SETFONT,
                 reinterpret_cast<WPARAM>(control.font.bold ? button_font_ : window_font_), FALSE);
    const RECT place = Placement(control);
    const int height = place.bottom - place.top;
    SetWindowPos(handle, nullptr, place.left, place.top, place.right - place.left,
                 control.kind == Kind::ComboBox ? height + Scale(kDropDownHeight) : height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (control.kind == Kind::ComboBox) {
      // A combo box sizes its closed height from its edit field: set that to the height given.
      // The height set and the one read back need not agree (Wine's differ by 2), so each step
      // corrects the value set last by what the box then shows.
      auto field = SendMessageW(handle, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
      for (int step = 0; step < 4; ++step) {
        RECT shown{};
        GetWindowRect(handle, &shown);
        const LONG difference = height - (shown.bottom - shown.top);
        if (difference == 0)
          break;
        field += difference;
        SendMessageW(handle, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
      }
    }
    if (control.kind == Kind::StatusBar) {
      // Each panel ends where its width does; the last one reaches the bar's end.
      std::vector<int> edges;
      int edge = 0;
      for (int width : control.panel_widths)
        edges.push_back(edge += Scale(width));
      edges.back() = -1;
      SendMessageW(handle, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    }
  }
  InvalidateRect(window_, nullptr, TRUE);
}

LRESULT CALLBACK Win32Form::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* form = WindowOwner<Win32Form>(window, message, lparam);
  if (!form)
    return DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_NCCREATE)
    form->window_ = window;
  return form->Handle(message, wparam, lparam);
}

LRESULT Win32Form::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wparam), HIWORD(wparam));
      return 0;
    case WM_DRAWITEM:
      DrawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      return TRUE;
    case WM_CTLCOLORSTATIC:
      // The read-only log pane keeps the window colour of a text pane.
      if (reinterpret_cast<HWND>(lparam) == ControlWindow("Memo1")) {
        SetBkColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    case WM_DPICHANGED: {
      dpi_ = HIWORD(wparam);
      MakeFonts();
      const RECT& suggested = *reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, suggested.left, suggested.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      Layout();
      return 0;
    }
    case WM_CLOSE:
      // Closing during a command waits for its end.
      if (running_) {
        close_requested_ = true;
      } else {
        DestroyWindow(window_);
      }
      return 0;
    case WM_NCDESTROY: {
      HWND window = window_;
      window_ = nullptr;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      if (on_destroyed)
        on_destroyed();
      return DefWindowProcW(window, message, wparam, lparam);
    }
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

void Win32Form::DrawButton(const DRAWITEMSTRUCT& item) {
  const form::Control* control = form::FindControl(NameOf(item.hwndItem));
  if (!control)
    return;
  RECT rect = item.rcItem;
  const bool pushed = item.itemState & ODS_SELECTED;
  DrawFrameControl(item.hDC, &rect, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
  const bool disabled = item.itemState & ODS_DISABLED;
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, disabled ? GetSysColor(COLOR_GRAYTEXT) : control->text_color);
  HGDIOBJ old = SelectObject(item.hDC, button_font_);
  RECT text = rect;
  if (pushed)
    OffsetRect(&text, 1, 1);
  DrawTextW(item.hDC, WideFromUtf8(control->caption).c_str(), -1, &text,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(item.hDC, old);
  if (item.itemState & ODS_FOCUS) {
    InflateRect(&rect, -4, -4);
    DrawFocusRect(item.hDC, &rect);
  }
}

void Win32Form::OnCommand(WORD id, WORD code) {
  for (const form::MenuItem& item : form::Menu()) {
    if (MenuItemId(item.name) == id) {
      Activate(item.name);
      return;
    }
  }
  for (const form::Control& control : form::Controls()) {
    if (ControlId(control.name) == id && control.kind == Kind::Button && code == BN_CLICKED)
      Activate(control.name);
  }
}

void Win32Form::Activate(std::string_view name) {
  const form::Route* route = form::FindRoute(name);
  if (!route)
    return;
  switch (route->action) {
    case form::Action::Cancel:
      CancelRequested = true;
      break;
    case form::Action::ClickButton:
      Activate(route->button);
      break;
    case form::Action::SelectRom:
      Select("RadioGroup1Rom");
      break;
    case form::Action::SelectSram:
      Select("RadioGroup1Sram");
      break;
    case form::Action::Exit:
      SendMessageW(window_, WM_CLOSE, 0, 0);
      break;
    case form::Action::About: {
      const form::AboutBox& about = form::About();
      dialogs_.message(window_, WideFromUtf8(about.text), WideFromUtf8(about.title), MB_OK);
      break;
    }
    case form::Action::OpenMenu:
      break;
    case form::Action::BlockMap:
      OpenBlockMap();
      break;
    case form::Action::ToggleCheck: {
      const UINT id = MenuCommand(name);
      CheckMenuItem(menu_bar_, id,
                    MF_BYCOMMAND | (Checked(name) ? static_cast<UINT>(MF_UNCHECKED) : MF_CHECKED));
      break;
    }
    default:
      RunCommand(form::CommandOf(route->action));
      break;
  }
}

void Win32Form::Select(std::string_view radio_item) {
  const form::Control* item = form::FindControl(radio_item);
  for (const form::Control& control : form::Controls()) {
    if (control.kind == Kind::RadioItem && control.parent == item->parent) {
      SendMessageW(ControlWindow(control.name), BM_SETCHECK,
                   control.name == radio_item ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
}

void Win32Form::OpenBlockMap() {
  if (!mapped_)
    return;
  if (!block_map_)
    block_map_ = std::make_unique<Win32MapWindow>(instance_, window_);
  block_map_->Show(*mapped_, mapped_memory_);
  ShowWindow(block_map_->Window(), SW_SHOW);
  SetForegroundWindow(block_map_->Window());
}

void Win32Form::RunCommand(form::Command command) {
  // One command at a time: a click that reached the window while one runs starts nothing.
  if (running_ || !command)
    return;
  running_ = true;
  try {
    command(context_);
  } catch (const std::exception& error) {
    // The command has already put the window back to idle; the error box reports what stopped
    // it, and the window goes on.
    dialogs_.message(window_, WideFromUtf8(error.what()), ApplicationTitle(), MB_OK | MB_ICONERROR);
  } catch (...) {
    dialogs_.message(window_, L"", ApplicationTitle(), MB_OK | MB_ICONERROR);
  }
  running_ = false;
  if (form::HasBlockMap(context_.report)) {
    mapped_ = context_.report;
    mapped_memory_ = console_.OperationType();
    SetEnabled("BlockMap1", true);
    if (block_map_)
      block_map_->Show(*mapped_, mapped_memory_);
  }
  if (close_requested_) {
    close_requested_ = false;
    SendMessageW(window_, WM_CLOSE, 0, 0);
  }
}

}  // namespace orvane::win32

// The main window's controls as the command console reads and changes them.
#include <windows.h>

#include <commctrl.h>

#include "platform/WideText.h"
#include "ui/win32/Win32Form.h"

namespace orvane::win32 {

namespace {

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace

void Win32Form::SetEnabled(std::string_view name, bool enabled) {
  if (const UINT item = MenuCommand(name)) {
    EnableMenuItem(menu_bar_, item,
                   static_cast<UINT>(MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED)));
    return;
  }
  EnableWindow(ControlWindow(name), enabled);
  // A radio group's items go with it.
  for (const form::Control& control : form::Controls()) {
    if (control.parent == name)
      EnableWindow(ControlWindow(control.name), enabled);
  }
}

bool Win32Form::Checked(std::string_view name) {
  if (const UINT item = MenuCommand(name))
    return (GetMenuState(menu_bar_, item, MF_BYCOMMAND) & MF_CHECKED) != 0;
  return SendMessageW(ControlWindow(name), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::string Win32Form::Text(std::string_view name) {
  return Utf8FromWide(WindowText(ControlWindow(name)));
}

void Win32Form::SetText(std::string_view name, const std::string& text) {
  const form::Control* control = form::FindControl(name);
  HWND handle = ControlWindow(name);
  const std::wstring wide = WideFromUtf8(text);
  if (control->kind == form::Kind::StatusBar) {
    SendMessageW(handle, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    return;
  }
  SetWindowTextW(handle, wide.c_str());
  if (control->sizing != form::Sizing::Fixed) {
    const RECT place = Placement(*control);
    SetWindowPos(handle, nullptr, 0, 0, place.right - place.left, place.bottom - place.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void Win32Form::AppendLine(std::string_view name, const std::string& text) {
  HWND memo = ControlWindow(name);
  const std::wstring line = (log_has_lines_ ? L"\r\n" : L"") + WideFromUtf8(text);
  log_has_lines_ = true;
  const auto end = static_cast<WPARAM>(GetWindowTextLengthW(memo));
  SendMessageW(memo, EM_SETSEL, end, static_cast<LPARAM>(end));
  SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
  SendMessageW(memo, EM_SCROLLCARET, 0, 0);
}

int Win32Form::Position(std::string_view name) {
  return static_cast<int>(SendMessageW(ControlWindow(name), PBM_GETPOS, 0, 0));
}

void Win32Form::SetPosition(std::string_view name, int position) {
  SendMessageW(ControlWindow(name), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

// Posted, as the message is: the bar takes its colour when the message loop next runs.
void Win32Form::SetBarColor(std::string_view name, Colorref color) {
  PostMessageW(ControlWindow(name), PBM_SETBARCOLOR, 0, static_cast<LPARAM>(color));
}

void Win32Form::PumpEvents() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // The application's loop ends on it once the command is over.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (!window_ || !IsDialogMessageW(window_, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

std::optional<std::string> Win32Form::ChooseSaveFile(const std::string& proposed_name) {
  return dialogs_.save(window_, proposed_name);
}

std::optional<std::string> Win32Form::ChooseOpenFile() {
  return dialogs_.open(window_);
}

}  // namespace orvane::win32

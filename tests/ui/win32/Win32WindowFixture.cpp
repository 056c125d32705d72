#include "tests/ui/win32/Win32WindowFixture.h"

#include <commctrl.h>

#include <atomic>

#include "platform/WideText.h"

namespace orvane::testing {

namespace {

std::unique_ptr<Transport> MakeTransport(std::shared_ptr<Cartridge> cartridge, Clock& clock,
                                         HookedTransport*& raw) {
  auto transport = std::make_unique<HookedTransport>(std::move(cartridge), clock);
  raw = transport.get();
  return transport;
}

std::filesystem::path NewFolder() {
  static std::atomic<int> count{0};
  auto folder =
      std::filesystem::temp_directory_path() /
      ("orvane-win32-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The system cuts a window to the largest size its screen allows (the screen and the frame); a
// screen of `dpi` with as much room has that size scaled from the window's dpi as the system
// knows it. (Wine's screen can be as small as 1024x768: its default when the prefix's session
// began without a display, whatever display it runs on later.)
LRESULT CALLBACK ScreenAtDpi(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                             DWORD_PTR dpi) {
  const LRESULT result = DefSubclassProc(window, message, wparam, lparam);
  if (message == WM_GETMINMAXINFO) {
    POINT& largest = reinterpret_cast<MINMAXINFO*>(lparam)->ptMaxTrackSize;
    const int window_dpi = static_cast<int>(GetDpiForWindow(window));
    largest.x = MulDiv(largest.x, static_cast<int>(dpi), window_dpi);
    largest.y = MulDiv(largest.y, static_cast<int>(dpi), window_dpi);
  }
  return result;
}

}  // namespace

Win32WindowFixture::Win32WindowFixture()
    : folder(NewFolder()),
      save_path((folder / "dump.bin").string()),
      link(MakeTransport(cartridge, clock, transport)) {
  win32::Win32Dialogs dialogs;
  dialogs.save = [this](HWND, const std::string& proposed) -> std::optional<std::string> {
    proposed_names.push_back(proposed);
    return save_path;
  };
  dialogs.open = [this](HWND) { return open_path; };
  dialogs.open_in = [this](HWND, const std::string& where) {
    backup_dialog_folders.push_back(where);
    return open_path;
  };
  dialogs.message = [this](HWND, const std::wstring& text, const std::wstring& title, UINT type) {
    messages.push_back({text, title, type});
  };
  form = std::make_unique<win32::Win32Form>(GetModuleHandleW(nullptr), link, clock,
                                            std::move(dialogs));
  form->on_destroyed = [this] { destroyed = true; };
  // Not shown: its controls work the same, and a window that was never on the display goes at
  // once (Wine waits for a window manager that is not there to take a shown one down).
}

Win32WindowFixture::~Win32WindowFixture() {
  form.reset();
  Pump();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

HWND Win32WindowFixture::Control(std::string_view name) const {
  return form->ControlWindow(name);
}

void Win32WindowFixture::Click(std::string_view button) const {
  SendMessageW(Control(button), BM_CLICK, 0, 0);
}

void Win32WindowFixture::ChooseMenuItem(std::string_view item) const {
  SendMessageW(form->Window(), WM_COMMAND, MAKEWPARAM(form->MenuCommand(item), 0), 0);
}

bool Win32WindowFixture::Enabled(std::string_view name) const {
  if (const UINT item = form->MenuCommand(name))
    return !(GetMenuState(form->MenuBar(), item, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED));
  return IsWindowEnabled(Control(name));
}

bool Win32WindowFixture::Checked(std::string_view name) const {
  if (const UINT item = form->MenuCommand(name))
    return (GetMenuState(form->MenuBar(), item, MF_BYCOMMAND) & MF_CHECKED) != 0;
  return SendMessageW(Control(name), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::string Win32WindowFixture::Log() const {
  std::string log = Utf8FromWide(WindowText(Control("Memo1")));
  std::string lines;
  for (char c : log) {
    if (c != '\r')
      lines += c;
  }
  return lines;
}

std::string Win32WindowFixture::Status() const {
  HWND bar = Control("StatusBar1");
  const auto length = LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, 0, 0));
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.data()));
  text.resize(length);
  return Utf8FromWide(text);
}

int Win32WindowFixture::Progress() const {
  return static_cast<int>(SendMessageW(Control("ProgressBar1"), PBM_GETPOS, 0, 0));
}

void Win32WindowFixture::Pump() const {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void Win32WindowFixture::MoveToScreenAt(int dpi) const {
  HWND window = form->Window();
  SetWindowSubclass(window, ScreenAtDpi, 0, static_cast<DWORD_PTR>(dpi));
  RECT suggested{};
  GetWindowRect(window, &suggested);
  const int from = form->Dpi();
  suggested.right = suggested.left + MulDiv(suggested.right - suggested.left, dpi, from);
  suggested.bottom = suggested.top + MulDiv(suggested.bottom - suggested.top, dpi, from);
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

}  // namespace orvane::testing

// orvane.exe: the window on Windows. Builds the programmer link (the emulated programmer when
// ORVANE_EMULATOR names a cartridge folder, the real one otherwise) and hands it to the window.
#include <windows.h>

#include <commctrl.h>

#include "app/EmulatorOnFirstUse.h"
#include "platform/Clock.h"
#include "platform/WideText.h"
#include "ui/win32/Win32Form.h"

namespace {

int RunMessageLoop(HWND window) {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (!IsWindow(window) || !IsDialogMessageW(window, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return static_cast<int>(message.wParam);
}

void ShowError(const std::wstring& message) {
  MessageBoxW(nullptr, message.c_str(), orvane::win32::ApplicationTitle().c_str(),
              MB_OK | MB_ICONERROR);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  INITCOMMONCONTROLSEX classes{sizeof classes,
                               ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&classes);
  try {
    const auto clock = orvane::MakeWindowClock();
    orvane::ProgrammerLink link(orvane::MakeWindowTransport(*clock));
    orvane::win32::Win32Form form(instance, link, *clock);
    form.on_destroyed = [] { PostQuitMessage(0); };
    ShowWindow(form.Window(), show);
    UpdateWindow(form.Window());
    return RunMessageLoop(form.Window());
  } catch (const std::exception& error) {
    ShowError(orvane::WideFromUtf8(error.what()));
  } catch (...) {
    ShowError(L"");
  }
  return EXIT_FAILURE;
}

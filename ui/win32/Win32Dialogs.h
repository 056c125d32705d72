#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace orvane::win32 {

// The window's modal boxes, apart so that tests answer them without showing one.
struct Win32Dialogs {
  // Asks before overwriting a file that exists.
  std::function<std::optional<std::string>(HWND owner, const std::string& proposed_name)> save;
  std::function<std::optional<std::string>(HWND owner)> open;
  // `type` as MessageBoxW takes it.
  std::function<void(HWND owner, const std::wstring& text, const std::wstring& title, UINT type)>
      message;
  // The open dialog starting in `folder` (UTF-8): the restore's, in the backups folder.
  std::function<std::optional<std::string>(HWND owner, const std::string& folder)> open_in;
};

// The application's title, as error boxes carry it: the executable's file name without its
// extension.
std::wstring ApplicationTitle();

// The system's file dialogs and message box.
Win32Dialogs StandardWin32Dialogs();

}  // namespace orvane::win32

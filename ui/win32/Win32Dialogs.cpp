#include "ui/win32/Win32Dialogs.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "platform/WideText.h"

namespace orvane::win32 {

namespace {

// Room for the longest path the dialogs return.
constexpr DWORD kPathChars = 32768;

std::optional<std::string> RunFileDialog(HWND owner, const std::string& proposed, bool save,
                                         const std::string& folder = {}) {
  std::vector<wchar_t> path(kPathChars, L'\0');
  const std::wstring initial = WideFromUtf8(proposed);
  initial.copy(path.data(), std::min<std::size_t>(initial.size(), kPathChars - 1));
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = kPathChars;
  const std::wstring initial_folder = WideFromUtf8(folder);
  if (!initial_folder.empty())
    dialog.lpstrInitialDir = initial_folder.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                 (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
  if (!chosen)
    return std::nullopt;
  return Utf8FromWide(path.data());
}

}  // namespace

std::wstring ApplicationTitle() {
  std::vector<wchar_t> path(kPathChars, L'\0');
  GetModuleFileNameW(nullptr, path.data(), kPathChars);
  std::wstring title(path.data());
  title.erase(0, title.find_last_of(L"\\/") + 1);
  return title.substr(0, title.rfind(L'.'));
}

Win32Dialogs StandardWin32Dialogs() {
  return {
      [](HWND owner, const std::string& proposed) { return RunFileDialog(owner, proposed, true); },
      [](HWND owner) { return RunFileDialog(owner, {}, false); },
      [](HWND owner, const std::wstring& text, const std::wstring& title, UINT type) {
        MessageBoxW(owner, text.c_str(), title.c_str(), type);
      },
      [](HWND owner, const std::string& folder) { return RunFileDialog(owner, {}, false, folder); },
  };
}

}  // namespace orvane::win32

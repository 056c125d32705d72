#include "platform/FolderLock.h"

#include <windows.h>

#include <string>

namespace orvane {

namespace {

// Failures other than a held lock are rare here (no such folder, no permission): the code is
// enough to look them up.
std::string SystemMessage(DWORD error) {
  return "Windows error " + std::to_string(error);
}

}  // namespace

// A folder cannot be locked on Windows: a file in it stands for it. It is made once and left
// there, so a second program finds it and changes nothing.
FolderLock::FolderLock(const std::filesystem::path& folder) {
  const HANDLE file = CreateFileW((folder / "lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error_ = SystemMessage(GetLastError());
    return;
  }
  OVERLAPPED whole{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    state_ = error == ERROR_LOCK_VIOLATION ? State::Busy : State::Failed;
    error_ = SystemMessage(error);
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  state_ = State::Held;
}

FolderLock::~FolderLock() {
  if (state_ != State::Held)
    return;
  // Unlocked first: a lock left to the closing of its handle goes "in a time that depends on
  // available system resources", and the next program could find the folder still taken.
  const HANDLE file = reinterpret_cast<HANDLE>(handle_);
  OVERLAPPED whole{};
  UnlockFileEx(file, 0, 1, 0, &whole);
  CloseHandle(file);
}

}  // namespace orvane

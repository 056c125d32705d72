#pragma once

#include <windows.h>

#include <string>

#include "link/Transport.h"

namespace orvane {

// Owns a file handle; INVALID_HANDLE_VALUE is the empty state, as CreateFile returns it.
class WinHandle {
 public:
  WinHandle() = default;
  explicit WinHandle(HANDLE handle) : handle_(handle) {}
  WinHandle(WinHandle&& other) noexcept : handle_(other.Release()) {}
  WinHandle& operator=(WinHandle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.Release();
    }
    return *this;
  }
  WinHandle(const WinHandle&) = delete;
  WinHandle& operator=(const WinHandle&) = delete;
  ~WinHandle() { Close(); }

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  void Close() {
    if (valid())
      CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE Release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The system's text for an error code, with the code: "Access is denied. (error 5)".
std::string SystemErrorText(DWORD error);

// What a failed transfer's error code means for the command: the device gone, the time limit
// passed, or any other failure.
TransferStatus TransferStatusOf(DWORD error);

}  // namespace orvane

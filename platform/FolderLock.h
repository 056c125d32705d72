#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace orvane {

// An exclusive lock on a folder, between programs and between two locks of one program, held
// for as long as the object lives. Taking it never waits: it is held, or someone else holds it.
// POSIX locks the folder itself (nothing in it changes); Windows locks a file named "lock" in it.
class FolderLock {
 public:
  enum class State {
    Held,
    Busy,    // another lock on the folder is held
    Failed,  // the system refused for another reason: error() says why
  };

  explicit FolderLock(const std::filesystem::path& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  State state() const { return state_; }
  const std::string& error() const { return error_; }

 private:
  std::intptr_t handle_ = -1;  // a file descriptor, or a Windows HANDLE
  State state_ = State::Failed;
  std::string error_;
};

}  // namespace orvane

#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace orvane {

// flock, not fcntl: an fcntl lock belongs to the process, so a second lock of the same program
// would be granted and closing either would drop both.
FolderLock::FolderLock(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error_ = std::strerror(errno);
    return;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    state_ = error == EWOULDBLOCK ? State::Busy : State::Failed;
    error_ = std::strerror(error);
    return;
  }
  handle_ = fd;
  state_ = State::Held;
}

FolderLock::~FolderLock() {
  if (handle_ >= 0)
    ::close(static_cast<int>(handle_));  // closing the last descriptor releases the lock
}

}  // namespace orvane

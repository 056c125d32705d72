#include "tests/usb/ReapSignal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace orvane::usbtest {

namespace {
// One pipe buffer page: a write of this size fills one slot, a read of it frees one.
std::array<char, 4096> slot{};
}  // namespace

ReapSignal::ReapSignal(const std::filesystem::path& path, mode_t mode) {
  std::filesystem::remove(path);
  // Opened before its mode is set: the mode may shut out even this process's user.
  if (mkfifo(path.c_str(), 0600) != 0 ||
      (fd_ = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) < 0 ||
      chmod(path.c_str(), mode) != 0) {
    throw std::runtime_error("cannot make the FIFO " + path.string() + ": " + std::strerror(errno));
  }
  Set(false);
}

ReapSignal::~ReapSignal() {
  if (fd_ >= 0)
    close(fd_);
}

void ReapSignal::Set(bool reapable) {
  if (reapable == reapable_)
    return;
  reapable_ = reapable;
  if (reapable) {
    [[maybe_unused]] const auto drained = read(fd_, slot.data(), slot.size());
  } else {
    while (write(fd_, slot.data(), slot.size()) > 0) {
    }
  }
}

}  // namespace orvane::usbtest

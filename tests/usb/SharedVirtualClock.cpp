#include "tests/usb/SharedVirtualClock.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace orvane::usbtest {

namespace {

std::filesystem::path NewTimeFile() {
  std::string path = (std::filesystem::temp_directory_path() / "orvane-virtual-time-XXXXXX");
  const int fd = mkstemp(path.data());
  if (fd < 0)
    throw std::runtime_error("cannot make a virtual time file: " +
                             std::string(std::strerror(errno)));
  const bool sized = ftruncate(fd, sizeof(VirtualTime)) == 0;
  const int error = errno;
  close(fd);
  if (!sized) {
    std::filesystem::remove(path);
    throw std::runtime_error("cannot size " + path + ": " + std::strerror(error));
  }
  return path;
}

}  // namespace

SharedVirtualClock::SharedVirtualClock()
    : file_(NewTimeFile()), time_(MapVirtualTime(file_.c_str())), start_(std::time(nullptr)) {
  if (time_ == nullptr) {
    const int error = errno;
    std::filesystem::remove(file_);
    throw std::runtime_error("cannot map " + file_.string() + ": " + std::strerror(error));
  }
}

SharedVirtualClock::~SharedVirtualClock() {
  UnmapVirtualTime(time_);
  std::error_code ignored;
  std::filesystem::remove(file_, ignored);
}

void SharedVirtualClock::Sleep(std::chrono::milliseconds duration) {
  AddSleep(*time_, std::chrono::nanoseconds(duration).count());
}

std::chrono::milliseconds SharedVirtualClock::Now() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed());
}

std::time_t SharedVirtualClock::WallTime() const {
  return start_ + static_cast<std::time_t>(
                      std::chrono::duration_cast<std::chrono::seconds>(elapsed()).count());
}

std::chrono::nanoseconds SharedVirtualClock::elapsed() const {
  return std::chrono::nanoseconds(ElapsedNanoseconds(*time_));
}

std::int64_t SharedVirtualClock::sleeps() const {
  return SleepCount(*time_);
}

}  // namespace orvane::usbtest

#include "platform/SharedVirtualClock.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace orvane {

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

VirtualTime* Mapped(const std::filesystem::path& file, bool owned) {
  VirtualTime* time = MapVirtualTime(file.c_str());
  if (time == nullptr) {
    const int error = errno;
    if (owned)
      std::filesystem::remove(file);
    throw std::runtime_error("cannot map " + file.string() + ": " + std::strerror(error));
  }
  return time;
}

}  // namespace

SharedVirtualClock::SharedVirtualClock()
    : file_(NewTimeFile()),
      owned_(true),
      time_(Mapped(file_, owned_)),
      start_(std::time(nullptr)) {}

SharedVirtualClock::SharedVirtualClock(std::filesystem::path file)
    : file_(std::move(file)),
      owned_(false),
      time_(Mapped(file_, owned_)),
      start_(std::time(nullptr)) {}

SharedVirtualClock::~SharedVirtualClock() {
  UnmapVirtualTime(time_);
  if (owned_) {
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
  }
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

}  // namespace orvane

#include "platform/VirtualTimeFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace orvane {

static_assert(std::atomic_ref<std::int64_t>::is_always_lock_free,
              "the processes that share the file need lock-free access to it");

VirtualTime* MapVirtualTime(const char* path) {
  const int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  struct stat status {};
  void* mapped = MAP_FAILED;
  if (fstat(fd, &status) == 0) {
    if (static_cast<std::size_t>(status.st_size) < sizeof(VirtualTime)) {
      errno = EINVAL;
    } else {
      mapped = mmap(nullptr, sizeof(VirtualTime), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
  }
  const int error = errno;
  close(fd);
  errno = error;
  return mapped == MAP_FAILED ? nullptr : static_cast<VirtualTime*>(mapped);
}

void UnmapVirtualTime(VirtualTime* time) {
  if (time != nullptr)
    munmap(time, sizeof(VirtualTime));
}

std::int64_t ElapsedNanoseconds(VirtualTime& time) {
  return std::atomic_ref(time.elapsed_ns).load();
}

std::int64_t SleepCount(VirtualTime& time) {
  return std::atomic_ref(time.sleeps).load();
}

void AddSleep(VirtualTime& time, std::int64_t nanoseconds) {
  std::atomic_ref(time.elapsed_ns).fetch_add(nanoseconds);
  std::atomic_ref(time.sleeps).fetch_add(1);
}

}  // namespace orvane

// Preloaded into a program that a USB test runs, beside umockdev's library: the program's own
// sleeps take no real time but move the virtual time kept in the file that
// ORVANE_VIRTUAL_TIME_FILE names, which the test's emulated devices read as their clock; and
// every clock the program reads runs ahead by that virtual time. So a command that waits 45 s
// for the programmer runs in no time, and the times it reads agree with the device's.
//
// Sleeps asked for by other libraries (libusb's, glib's) stay real, and a timer armed on an
// absolute time (libusb's transfer timeouts, on a timerfd) is set back by the virtual time, so
// it fires when it would have without it. A wait on an absolute time that this library does
// not see, such as pthread_cond_timedwait, would last longer by the virtual time: libusb uses
// one only when two threads handle its events at once, which the programs tested never do.
// Without the variable, every call goes straight through.
#include <dlfcn.h>
#include <link.h>
#include <sys/time.h>
#include <sys/timerfd.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/VirtualTimeFile.h"

namespace {

using orvane::VirtualTime;

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

[[noreturn]] void Fail(const char* what, const char* detail) {
  std::fprintf(stderr, "virtual clock preload: %s: %s\n", what, detail);
  std::abort();
}

// The definition this library stands in front of.
template <typename Function>
Function Next(const char* name) {
  void* symbol = dlsym(RTLD_NEXT, name);
  if (symbol == nullptr)
    Fail("no next definition of", name);
  Function function = nullptr;
  static_assert(sizeof function == sizeof symbol);
  std::memcpy(&function, &symbol, sizeof function);
  return function;
}

VirtualTime* MapFromEnvironment() {
  const char* path = std::getenv(orvane::VirtualTimeVariable);
  if (path == nullptr || *path == '\0')
    return nullptr;
  VirtualTime* time = orvane::MapVirtualTime(path);
  if (time == nullptr)
    Fail(path, std::strerror(errno));
  return time;
}

// Null when the program runs on the real clock.
VirtualTime* Shared() {
  static VirtualTime* const time = MapFromEnvironment();
  return time;
}

std::int64_t Offset() {
  VirtualTime* time = Shared();
  return time != nullptr ? orvane::ElapsedNanoseconds(*time) : 0;
}

// The clocks that tell the time of day or the time since boot; not the CPU-time clocks.
bool Shifted(clockid_t clock) {
  switch (clock) {
    case CLOCK_REALTIME:
    case CLOCK_REALTIME_COARSE:
    case CLOCK_REALTIME_ALARM:
    case CLOCK_TAI:
    case CLOCK_MONOTONIC:
    case CLOCK_MONOTONIC_COARSE:
    case CLOCK_MONOTONIC_RAW:
    case CLOCK_BOOTTIME:
    case CLOCK_BOOTTIME_ALARM:
      return true;
    default:
      return false;
  }
}

std::int64_t ToNanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

timespec FromNanoseconds(std::int64_t nanoseconds) {
  std::int64_t seconds = nanoseconds / kNanosecondsPerSecond;
  std::int64_t rest = nanoseconds % kNanosecondsPerSecond;
  if (rest < 0) {
    rest += kNanosecondsPerSecond;
    --seconds;
  }
  return {static_cast<time_t>(seconds), static_cast<long>(rest)};
}

bool Valid(const timespec* duration) {
  return duration != nullptr && duration->tv_sec >= 0 && duration->tv_nsec >= 0 &&
         duration->tv_nsec < kNanosecondsPerSecond;
}

int RealClockGettime(clockid_t clock, timespec* now) {
  static const auto real = Next<decltype(&::clock_gettime)>("clock_gettime");
  return real(clock, now);
}

struct ObjectLookup {
  std::uintptr_t address;
  const char* name;
};

int FindObject(dl_phdr_info* info, std::size_t, void* data) {
  auto& lookup = *static_cast<ObjectLookup*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (segment.p_type == PT_LOAD && lookup.address >= start &&
        lookup.address - start < segment.p_memsz) {
      lookup.name = info->dlpi_name;
      return 1;
    }
  }
  return 0;
}

// A sleep the program asked for: called from its own code, or from the C++ library's
// std::this_thread::sleep_for on its behalf. The program's object has an empty name.
bool AskedByTheProgram(const void* caller) {
  ObjectLookup lookup{reinterpret_cast<std::uintptr_t>(caller), nullptr};
  if (dl_iterate_phdr(FindObject, &lookup) == 0 || lookup.name == nullptr)
    return false;
  const char* slash = std::strrchr(lookup.name, '/');
  const char* file = slash != nullptr ? slash + 1 : lookup.name;
  return *lookup.name == '\0' || std::strncmp(file, "libstdc++", 9) == 0;
}

// The timer fds made on a shifted clock.
constexpr std::size_t kTrackedTimers = 4096;
std::array<std::atomic<bool>, kTrackedTimers>& ShiftedTimers() {
  static std::array<std::atomic<bool>, kTrackedTimers> timers{};
  return timers;
}

}  // namespace

extern "C" {

int clock_gettime(clockid_t clock, timespec* now) {
  const int result = RealClockGettime(clock, now);
  if (result == 0 && Shifted(clock))
    *now = FromNanoseconds(ToNanoseconds(*now) + Offset());
  return result;
}

int gettimeofday(timeval* now, void* zone) {
  static const auto real = Next<decltype(&::gettimeofday)>("gettimeofday");
  const int result = real(now, zone);
  if (result == 0) {
    const timespec shifted =
        FromNanoseconds(static_cast<std::int64_t>(now->tv_sec) * kNanosecondsPerSecond +
                        now->tv_usec * 1000 + Offset());
    now->tv_sec = shifted.tv_sec;
    now->tv_usec = shifted.tv_nsec / 1000;
  }
  return result;
}

time_t time(time_t* out) {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0)
    return static_cast<time_t>(-1);
  if (out != nullptr)
    *out = now.tv_sec;
  return now.tv_sec;
}

int nanosleep(const timespec* duration, timespec* remaining) {
  static const auto real = Next<decltype(&::nanosleep)>("nanosleep");
  VirtualTime* time = Shared();
  if (time == nullptr || !AskedByTheProgram(__builtin_return_address(0)))
    return real(duration, remaining);
  if (!Valid(duration)) {
    errno = EINVAL;
    return -1;
  }
  orvane::AddSleep(*time, ToNanoseconds(*duration));
  return 0;
}

int clock_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* remaining) {
  static const auto real = Next<decltype(&::clock_nanosleep)>("clock_nanosleep");
  VirtualTime* time = Shared();
  if (time == nullptr || !Shifted(clock))
    return real(clock, flags, request, remaining);
  if (!Valid(request))
    return EINVAL;
  const bool absolute = (flags & TIMER_ABSTIME) != 0;
  if (AskedByTheProgram(__builtin_return_address(0))) {
    std::int64_t duration = ToNanoseconds(*request);
    if (absolute) {
      timespec now{};
      clock_gettime(clock, &now);
      duration = std::max<std::int64_t>(0, duration - ToNanoseconds(now));
    }
    orvane::AddSleep(*time, duration);
    return 0;
  }
  if (!absolute)
    return real(clock, flags, request, remaining);
  const timespec target = FromNanoseconds(ToNanoseconds(*request) - Offset());
  return real(clock, flags, &target, remaining);
}

int timerfd_create(clockid_t clock, int flags) {
  static const auto real = Next<decltype(&::timerfd_create)>("timerfd_create");
  const int fd = real(clock, flags);
  if (fd >= 0 && static_cast<std::size_t>(fd) < kTrackedTimers)
    ShiftedTimers()[static_cast<std::size_t>(fd)] = Shifted(clock);
  return fd;
}

int timerfd_settime(int fd, int flags, const itimerspec* value, itimerspec* old_value) {
  static const auto real = Next<decltype(&::timerfd_settime)>("timerfd_settime");
  const bool tracked = fd >= 0 && static_cast<std::size_t>(fd) < kTrackedTimers &&
                       ShiftedTimers()[static_cast<std::size_t>(fd)];
  const bool armed = value != nullptr && ToNanoseconds(value->it_value) != 0;
  if (!tracked || !armed || (flags & TFD_TIMER_ABSTIME) == 0 || Shared() == nullptr)
    return real(fd, flags, value, old_value);
  // The time the program computed from its shifted clock, on the kernel's; a time already
  // past still fires at once (zero would disarm the timer).
  itimerspec real_value = *value;
  real_value.it_value =
      FromNanoseconds(std::max<std::int64_t>(1, ToNanoseconds(value->it_value) - Offset()));
  return real(fd, flags, &real_value, old_value);
}

}  // extern "C"

// orvane_virtual_clock_probe: what a program under the virtual-clock preload library sees. It
// sleeps an hour and a minute the ways a program does, lets a library sleep a little, arms a
// timer the way libusb arms a transfer's timeout, and prints one "name value" line for each
// thing it saw, for the test that runs it.
#include <glib.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace {

using std::chrono::milliseconds;

std::int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

std::int64_t TimeOfDayMs() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

template <typename Clock>
std::int64_t MsSince(typename Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// A timer on an absolute time 10 ms ahead on the monotonic clock, as libusb sets one: true when
// it fires within 10 s.
bool AbsoluteTimerFires() {
  const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  itimerspec at{};
  at.it_value = now;
  at.it_value.tv_nsec += 10'000'000;
  if (at.it_value.tv_nsec >= 1'000'000'000) {
    at.it_value.tv_nsec -= 1'000'000'000;
    ++at.it_value.tv_sec;
  }
  timerfd_settime(fd, TFD_TIMER_ABSTIME, &at, nullptr);
  pollfd wait{fd, POLLIN, 0};
  const bool fired = poll(&wait, 1, 10000) == 1;
  close(fd);
  return fired;
}

}  // namespace

int main() {
  const auto steady_start = std::chrono::steady_clock::now();
  const auto system_start = std::chrono::system_clock::now();
  const std::int64_t monotonic_start = MonotonicMs();
  const std::int64_t time_of_day_start = TimeOfDayMs();
  const time_t calendar_start = time(nullptr);

  std::this_thread::sleep_for(std::chrono::hours(1));
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += 60;
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
  const std::int64_t before_library = MonotonicMs();
  g_usleep(50'000);  // glib's own sleep: real time
  std::printf("library_sleep_ms %lld\n", static_cast<long long>(MonotonicMs() - before_library));

  std::printf("steady_clock_ms %lld\n",
              static_cast<long long>(MsSince<std::chrono::steady_clock>(steady_start)));
  std::printf("system_clock_ms %lld\n",
              static_cast<long long>(MsSince<std::chrono::system_clock>(system_start)));
  std::printf("clock_gettime_ms %lld\n", static_cast<long long>(MonotonicMs() - monotonic_start));
  std::printf("gettimeofday_ms %lld\n", static_cast<long long>(TimeOfDayMs() - time_of_day_start));
  std::printf("time_s %lld\n", static_cast<long long>(time(nullptr) - calendar_start));
  std::printf("absolute_timer %s\n", AbsoluteTimerFires() ? "fired" : "late");
  return 0;
}

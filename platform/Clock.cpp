#include "platform/Clock.h"

#include <thread>

namespace orvane {

void SystemClock::Sleep(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

std::chrono::milliseconds SystemClock::Now() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

std::time_t SystemClock::WallTime() const {
  return std::time(nullptr);
}

std::chrono::microseconds SystemClock::CalendarTime() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now().time_since_epoch());
}

std::unique_ptr<Clock> MakeProgramClock(bool virtual_clock) {
  if (virtual_clock)
    return std::make_unique<VirtualClock>(std::time(nullptr));
  return std::make_unique<SystemClock>();
}

}  // namespace orvane

#pragma once

#include <chrono>
#include <ctime>
#include <memory>

namespace orvane {

// Sleeping and reading the time go through this, so tests and the emulated programmer can run
// a 45-second wait in no time on a virtual clock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
  // Monotonic time since an arbitrary start.
  virtual std::chrono::milliseconds Now() const = 0;
  // Calendar time, for the times shown in log lines.
  virtual std::time_t WallTime() const = 0;
  // Calendar time to the microsecond since 1970, for the timestamps of a capture; a clock
  // that cannot tell better gives its whole seconds.
  virtual std::chrono::microseconds CalendarTime() const {
    return std::chrono::seconds(WallTime());
  }
};

class SystemClock final : public Clock {
 public:
  void Sleep(std::chrono::milliseconds duration) override;
  std::chrono::milliseconds Now() const override;
  std::time_t WallTime() const override;
  std::chrono::microseconds CalendarTime() const override;
};

// Advances only when slept on; starts at a fixed calendar time so logs are reproducible.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(std::time_t start = 1767225600 /* 2026-01-01 00:00:00 UTC */)
      : start_(start) {}
  void Sleep(std::chrono::milliseconds duration) override { elapsed_ += duration; }
  std::chrono::milliseconds Now() const override { return elapsed_; }
  std::time_t WallTime() const override {
    return start_ + static_cast<std::time_t>(elapsed_.count() / 1000);
  }
  std::chrono::microseconds CalendarTime() const override {
    return std::chrono::seconds(start_) + elapsed_;
  }

 private:
  std::time_t start_;
  std::chrono::milliseconds elapsed_{0};
};

// A program's clock: the system's, or a virtual one that starts at the real time, so that an
// erase one run of the emulated programmer left going ends by one calendar for the next run,
// whichever clock that one uses.
std::unique_ptr<Clock> MakeProgramClock(bool virtual_clock);

}  // namespace orvane

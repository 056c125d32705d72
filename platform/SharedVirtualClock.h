#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>

#include "platform/Clock.h"
#include "platform/VirtualTimeFile.h"

namespace orvane {

// A virtual clock that the programs a test runs share with its emulated devices: it moves only
// when one of them sleeps, the programs through the virtual-clock preload library. The devices
// read the virtual time alone, so what they do at a given point of a command does not depend on
// how fast the machine runs it; the programs read their clocks shifted by it.
class SharedVirtualClock final : public Clock {
 public:
  // A clock on a new time file of its own, removed with the clock.
  SharedVirtualClock();
  // The clock another program keeps in `file` (the time since that file was made); the file
  // stays. Throws std::runtime_error when it cannot be mapped.
  explicit SharedVirtualClock(std::filesystem::path file);
  ~SharedVirtualClock() override;
  SharedVirtualClock(const SharedVirtualClock&) = delete;
  SharedVirtualClock& operator=(const SharedVirtualClock&) = delete;

  void Sleep(std::chrono::milliseconds duration) override;
  // The virtual time since its file was made.
  std::chrono::milliseconds Now() const override;
  // The calendar time when the clock was made, advanced by the virtual time.
  std::time_t WallTime() const override;

  std::chrono::nanoseconds elapsed() const;
  // The sleeps taken on the clock, by the programs or the devices.
  std::int64_t sleeps() const;
  // The file a program's preload library is given.
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  bool owned_;
  VirtualTime* time_;
  std::time_t start_;
};

}  // namespace orvane

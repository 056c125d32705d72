#pragma once

#include <cstdint>

namespace orvane {

// Names the file that the virtual-clock preload library maps in a program it is loaded into.
inline constexpr char VirtualTimeVariable[] = "ORVANE_VIRTUAL_TIME_FILE";

// The virtual time that a test's emulated devices and the programs it runs share, in a small
// file each of them maps. Several processes use it at once: every access is atomic.
struct VirtualTime {
  std::int64_t elapsed_ns;  // the sum of the sleeps taken on it
  std::int64_t sleeps;      // how many there were
};

// Maps the file at `path`, which holds a VirtualTime; null, with errno set, when it cannot.
// Only system calls: the preload library uses it before the program's run-time is ready.
VirtualTime* MapVirtualTime(const char* path);
void UnmapVirtualTime(VirtualTime* time);

std::int64_t ElapsedNanoseconds(VirtualTime& time);
std::int64_t SleepCount(VirtualTime& time);
void AddSleep(VirtualTime& time, std::int64_t nanoseconds);

}  // namespace orvane

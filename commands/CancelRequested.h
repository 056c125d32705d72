#pragma once

#include <atomic>

namespace orvane {

// The process-wide cancel flag: set by the Cancel action (or Ctrl-C), cleared by each command
// at its start, tested by the loops. Lock-free, so a signal handler may set it.
extern std::atomic<bool> CancelRequested;
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace orvane

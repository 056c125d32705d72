#include "link/win/IoWatchdog.h"

namespace orvane {

namespace {
// A cancel that arrives before the call has started finds nothing to cancel, so it is repeated
// this often until the call returns.
constexpr std::chrono::milliseconds kCancelRepeat{20};
}  // namespace

IoWatchdog::IoWatchdog(std::chrono::milliseconds limit)
    : limit_(limit), thread_([this] { Watch(); }) {}

IoWatchdog::~IoWatchdog() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool IoWatchdog::Run(HANDLE handle, const std::function<void()>& io) {
  {
    const std::lock_guard lock(mutex_);
    armed_ = handle;
    deadline_ = std::chrono::steady_clock::now() + limit_;
    expired_ = false;
  }
  wake_.notify_all();
  io();
  // Holding the lock here means no cancel can reach a later call on the same handle.
  const std::lock_guard lock(mutex_);
  armed_ = nullptr;
  return expired_;
}

void IoWatchdog::Watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (armed_ == nullptr) {
      wake_.wait(lock);
    } else if (std::chrono::steady_clock::now() < deadline_) {
      wake_.wait_until(lock, deadline_);
    } else {
      expired_ = true;
      CancelIoEx(armed_, nullptr);
      wake_.wait_for(lock, kCancelRepeat);
    }
  }
}

}  // namespace orvane

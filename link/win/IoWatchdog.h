#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace orvane {

// Puts a time limit on blocking (non-overlapped) reads and writes: a helper thread cancels the
// handle's pending I/O with CancelIoEx once the limit has passed, and the call returns with
// ERROR_OPERATION_ABORTED. The handles stay as the driver expects them, opened without
// FILE_FLAG_OVERLAPPED, and one thread serves every transfer of the run.
class IoWatchdog {
 public:
  explicit IoWatchdog(std::chrono::milliseconds limit);
  ~IoWatchdog();
  IoWatchdog(const IoWatchdog&) = delete;
  IoWatchdog& operator=(const IoWatchdog&) = delete;

  // Runs `io`, a blocking call on `handle`. True when the limit passed before it returned
  // (it was cancelled, or finished just as it was being cancelled).
  bool Run(HANDLE handle, const std::function<void()>& io);

 private:
  void Watch();

  const std::chrono::milliseconds limit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  HANDLE armed_ = nullptr;  // the handle of the call under way, or none
  std::chrono::steady_clock::time_point deadline_;
  bool expired_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace orvane

#pragma once

#include <sys/types.h>

#include <filesystem>

namespace orvane::usbtest {

// libusb waits for usbfs completions with poll() for POLLOUT on the device node. A regular
// file is always ready, which makes the client spin on empty reaps; so the node becomes a
// FIFO that is kept full (not writable) while no URB waits to be reaped, and has one slot
// drained (writable) while one does.
class ReapSignal {
 public:
  // Replaces the node at `path` with the FIFO, with permissions `mode`.
  ReapSignal(const std::filesystem::path& path, mode_t mode);
  ~ReapSignal();
  ReapSignal(const ReapSignal&) = delete;
  ReapSignal& operator=(const ReapSignal&) = delete;

  void Set(bool reapable);

 private:
  int fd_ = -1;
  bool reapable_ = true;
};

}  // namespace orvane::usbtest

#pragma once

#include <umockdev.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/Clock.h"
#include "tests/usb/EmulatedUsbDevice.h"

namespace orvane::usbtest {

// A umockdev testbed: the /sys and /dev that a child under the preload sees, with emulated USB
// devices on bus 1. One per process: umockdev keeps its place in the environment.
class UsbTestbed {
 public:
  // The devices' programmers work on the real clock, or on `clock`, which must outlive them.
  UsbTestbed();
  explicit UsbTestbed(const Clock& clock);
  ~UsbTestbed();
  UsbTestbed(const UsbTestbed&) = delete;
  UsbTestbed& operator=(const UsbTestbed&) = delete;

  // Adds a device at the next address (2, 3, …) backed by `cartridge`, which must outlive it.
  // An address is not used again, as on a real bus.
  EmulatedUsbDevice& AddDevice(Cartridge& cartridge, UsbDeviceSetup setup = {});
  // Takes the device off the bus as an unplug does: its sysfs record and node go, and a client
  // that still has the node open gets errors from it. `device` stays readable.
  void Unplug(EmulatedUsbDevice& device);

  // Lets a child run as this user use the testbed, once its devices are added: the preload makes
  // its stand-in for netlink in the root folder and reaches each node's ioctl handler through a
  // socket there. The device nodes keep their own owner and mode.
  void OpenTo(uid_t user, gid_t group);

  const std::filesystem::path& root() const { return root_; }

 private:
  SystemClock system_clock_;
  const Clock& clock_;
  UMockdevTestbed* testbed_;
  std::filesystem::path root_;
  std::vector<std::unique_ptr<EmulatedUsbDevice>> devices_;
  // Kept until the end: umockdev may still be serving a client that had them open.
  std::vector<std::unique_ptr<EmulatedUsbDevice>> unplugged_;
  int next_number_ = 2;
};

}  // namespace orvane::usbtest

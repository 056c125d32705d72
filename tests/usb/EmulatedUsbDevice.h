#pragma once

#include <umockdev.h>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "emulator/Cartridge.h"
#include "emulator/EmulatedProgrammer.h"
#include "link/usb/UsbTransport.h"
#include "platform/Clock.h"
#include "tests/usb/ReapSignal.h"
#include "tests/usb/UsbDescriptors.h"

namespace orvane::usbtest {

// Who holds the device's interface 0 before the client comes.
enum class InterfaceHolder {
  None,
  KernelDriver,  // a kernel driver the client may detach
  OtherProgram,  // another program's usbfs claim: the interface is busy
};

struct UsbDeviceSetup {
  std::uint16_t vendor = ProgrammerVendorId;
  std::uint16_t product = ProgrammerProductId;
  // Interface 0's endpoints; with the fault one_channel it lacks its bulk OUT endpoint.
  EndpointLayout endpoints;
  // The emulated programmer's faults.
  FaultPlan faults;
  std::chrono::milliseconds erase_time = ProgrammerModel::DefaultEraseTime;
  InterfaceHolder holder = InterfaceHolder::None;
  mode_t node_mode = 0666;
  // The IN endpoint halts at this IN URB (counted from 0): it and every later one stall until
  // the client clears the halt. The answer it would have carried is dropped.
  std::optional<int> stall_at_in_urb;
  // The status the fault plan's unplug gives the URB that meets it and those in flight: -ENODEV,
  // or -EPROTO as a host controller gives a transfer cut by a disconnect before the kernel has
  // noticed it (dummy_hcd's, libusb's I/O error). With -EPROTO the URB is taken and fails, and
  // the device's record leaves the bus at once.
  int unplug_status = -ENODEV;
};

// A command code the programmer was sent (the link sends each alone), and when.
struct ReceivedCode {
  std::uint8_t code = 0;
  std::chrono::milliseconds at{0};  // on the programmer's clock
  bool operator==(const ReceivedCode&) const = default;
};

// What the client did to the device, for the tests to check.
struct UsbDeviceRecord {
  int opens = 0;  // clients that came to the node (the preload comes even when open fails)
  int claims = 0;
  int releases = 0;
  int bulk_urbs = 0;
  int ioctls = 0;               // all of them: a client that spins on empty reaps shows here
  int most_bulk_in_flight = 0;  // bulk URBs submitted and not yet reaped, at the most
  bool driver_bound = false;    // a kernel driver holds the interface now
  bool gone = false;            // unplugged
  int halts_cleared = 0;
  std::vector<ReceivedCode> codes;
};

// One emulated USB device on the testbed: a small dispatcher of the usbdevfs ioctls that libusb
// issues on the device node, with the emulated programmer behind the bulk endpoints. umockdev
// calls it on its own thread while a client runs.
class EmulatedUsbDevice {
 public:
  // Shows the device at address `number` on the testbed, whose root folder is `root`; its
  // programmer works on `clock`.
  EmulatedUsbDevice(UMockdevTestbed* testbed, const std::filesystem::path& root,
                    UsbDeviceSetup setup, Cartridge& cartridge, const Clock& clock, int number);
  ~EmulatedUsbDevice();
  EmulatedUsbDevice(const EmulatedUsbDevice&) = delete;
  EmulatedUsbDevice& operator=(const EmulatedUsbDevice&) = delete;

  const UsbIdentity& identity() const { return identity_; }
  UsbDeviceRecord record() const;
  // The device is gone from the bus: a client that still has the node open gets its completed
  // URBs, then ENODEV for everything, as from the kernel.
  void Disconnect();
  // Whether its sysfs record was taken off the testbed (an unplug with unplug_status -EPROTO).
  bool removed() const;

 private:
  struct DataUnref {
    void operator()(UMockdevIoctlData* data) const { g_object_unref(data); }
  };
  using Data = std::unique_ptr<UMockdevIoctlData, DataUnref>;
  struct Urb {
    Data header;  // the client's struct usbdevfs_urb
    Data buffer;  // its data
  };
  struct Reply {
    long result = 0;
    int error = 0;
  };

  static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
  static void OnConnect(UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer self);
  static void OnVanish(UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer self);

  Reply Dispatch(unsigned long request, UMockdevIoctlData* arg, UMockdevIoctlData* data);
  Reply GetDriver(UMockdevIoctlData* data);
  Reply Claim(unsigned interface, bool disconnect_driver);
  Reply DriverIoctl(UMockdevIoctlData* data);
  Reply Submit(UMockdevIoctlData* data);
  Reply Reap(UMockdevIoctlData* data);
  Reply Discard(UMockdevIoctlData* arg);
  Reply ClearHalt(unsigned endpoint);
  bool Stalls(bool in);
  void Serve();
  void Complete(Urb urb, int status, std::size_t actual);
  void Unplug();

  UMockdevTestbed* testbed_;
  UsbIdentity identity_;
  std::string node_;  // absolute, as clients open it
  InterfaceHolder holder_;
  std::optional<int> stall_at_in_urb_;
  int unplug_status_;
  const Clock& clock_;
  EmulatedProgrammer programmer_;
  ReapSignal signal_;
  UMockdevIoctlBase* handler_ = nullptr;

  mutable std::mutex mutex_;
  std::deque<Urb> pending_;   // submitted, waiting for the programmer
  std::deque<Urb> reapable_;  // completed, waiting for the client to reap them
  bool claimed_ = false;
  bool driver_detached_ = false;
  int in_urbs_ = 0;
  bool in_halted_ = false;
  bool removed_ = false;
  UsbDeviceRecord record_;
};

}  // namespace orvane::usbtest

/*
 * Answers the usbdevfs ioctls of a client on a umockdev testbed as a USB device would, with an
 * emulated programmer handling bulk data. OnIoctl copies in the argument and Dispatch picks the
 * handler. A bulk URB normally goes from Submit into pending_, through Serve to the programmer,
 * and by Complete into reapable_, where Reap hands it back. signal_ is kept set while reapable_
 * holds anything. The callbacks and the public methods that touch changing state take mutex_; the
 * private helpers expect it to be held already.
 */
#include "tests/usb/EmulatedUsbDevice.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace orvane::usbtest {

namespace {

constexpr char KernelDriverName[] = "orvane_test_driver";
constexpr char UsbfsDriverName[] = "usbfs";  // how the kernel names a program's claim
constexpr unsigned ProgrammerInterface = 0;

// The reference leads into the resolved copy of the client's struct, so fields set through it are
// the ones the client gets back.
usbdevfs_urb& HeaderOf(UMockdevIoctlData* data) {
  return *reinterpret_cast<usbdevfs_urb*>(data->data);
}

// T must be the struct or integer that the request being handled carries; nothing here checks the
// size.
template <typename T>
T& As(UMockdevIoctlData* data) {
  return *reinterpret_cast<T*>(data->data);
}

// Adds the device's sysfs record to the testbed; returns where its node is.
std::filesystem::path AddRecord(UMockdevTestbed* testbed, const std::filesystem::path& root,
                                const UsbIdentity& identity) {
  GError* error = nullptr;
  if (!umockdev_testbed_add_from_string(testbed, SysfsRecord(identity).c_str(), &error)) {
    const std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("cannot add the device: " + message);
  }
  return root / DeviceNode(identity);
}

// Only one channel opening: the interface lacks its bulk OUT endpoint.
EndpointLayout EndpointsOf(const UsbDeviceSetup& setup) {
  EndpointLayout layout = setup.endpoints;
  if (setup.faults.one_channel)
    layout.has_bulk_out = false;
  return layout;
}

}  // namespace

// Members are initialised in the order the class declares them: identity_ before node_ and
// signal_, which are built from it, and clock_ before programmer_. AddRecord runs while signal_ is
// being built, so the device is on the testbed before the handler is attached below.
EmulatedUsbDevice::EmulatedUsbDevice(UMockdevTestbed* testbed, const std::filesystem::path& root,
                                     UsbDeviceSetup setup, Cartridge& cartridge, const Clock& clock,
                                     int number)
    : testbed_(testbed),
      identity_{setup.vendor, setup.product, number, EndpointsOf(setup)},
      node_("/" + DeviceNode(identity_)),
      holder_(setup.holder),
      stall_at_in_urb_(setup.stall_at_in_urb),
      unplug_status_(setup.unplug_status),
      clock_(clock),
      programmer_(cartridge, clock_, setup.faults, setup.erase_time),
      signal_(AddRecord(testbed, root, identity_), setup.node_mode) {
  record_.driver_bound = holder_ != InterfaceHolder::None;
  handler_ = umockdev_ioctl_base_new();
  // The callbacks are connected before the handler is attached, so no client can arrive while they
  // are missing.
  g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(OnIoctl), this);
  g_signal_connect(handler_, "client-connected", G_CALLBACK(OnConnect), this);
  g_signal_connect(handler_, "client-vanished", G_CALLBACK(OnVanish), this);
  GError* error = nullptr;
  if (!umockdev_testbed_attach_ioctl(testbed_, node_.c_str(), handler_, &error)) {
    const std::string message = error->message;
    g_error_free(error);
    // The destructor does not run when the constructor throws, so the handler's reference is
    // dropped here.
    g_object_unref(handler_);
    throw std::runtime_error("cannot attach to " + node_ + ": " + message);
  }
}

EmulatedUsbDevice::~EmulatedUsbDevice() {
  umockdev_testbed_detach_ioctl(testbed_, node_.c_str(), nullptr);
  // umockdev keeps the handler while a client is connected; it must not call back into this.
  g_signal_handlers_disconnect_by_data(handler_, this);
  g_object_unref(handler_);
}

void EmulatedUsbDevice::Disconnect() {
  // umockdev's thread may be inside a callback now. The mutex is not recursive, which is why
  // Unplug, also called from those callbacks, does not lock it itself.
  const std::lock_guard lock(mutex_);
  Unplug();
}

bool EmulatedUsbDevice::removed() const {
  const std::lock_guard lock(mutex_);
  return removed_;
}

UsbDeviceRecord EmulatedUsbDevice::record() const {
  // The copy is made under the lock, so its counters and codes belong to the same moment.
  const std::lock_guard lock(mutex_);
  return record_;
}

gboolean EmulatedUsbDevice::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client,
                                    gpointer self) {
  auto& device = *static_cast<EmulatedUsbDevice*>(self);
  const std::lock_guard lock(device.mutex_);
  ++device.record_.ioctls;
  const unsigned long request = umockdev_ioctl_client_get_request(client);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  // The memory the argument points to, copied from the client and written back on completion.
  Data data;
  // The request number encodes the argument's size. Requests defined without one, such as
  // USBDEVFS_DISCARDURB and USBDEVFS_RESET, leave data null, so their cases in Dispatch must not
  // read it.
  if (const std::size_t size = _IOC_SIZE(request); size > 0) {
    data.reset(umockdev_ioctl_data_resolve(arg, 0, size, nullptr));
    if (!data) {
      umockdev_ioctl_client_complete(client, -1, EFAULT);
      return TRUE;
    }
  }
  const Reply reply = device.Dispatch(request, arg, data.get());
  umockdev_ioctl_client_complete(client, reply.result, reply.error);
  return TRUE;
}

void EmulatedUsbDevice::OnConnect(UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer self) {
  auto& device = *static_cast<EmulatedUsbDevice*>(self);
  const std::lock_guard lock(device.mutex_);
  ++device.record_.opens;
}

void EmulatedUsbDevice::OnVanish(UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer self) {
  // Closing the node ends the client's claim and its URBs, as the kernel does.
  auto& device = *static_cast<EmulatedUsbDevice*>(self);
  const std::lock_guard lock(device.mutex_);
  // The URBs are dropped without being completed, as nobody is left to reap them. A detached
  // driver and a halted endpoint are not reset: the next client finds them as they were.
  device.pending_.clear();
  device.reapable_.clear();
  device.signal_.Set(false);
  device.claimed_ = false;
}

EmulatedUsbDevice::Reply EmulatedUsbDevice::Dispatch(unsigned long request, UMockdevIoctlData* arg,
                                                     UMockdevIoctlData* data) {
  if (record_.gone) {
    // A device that went away still hands over the URBs it completed, then fails everything.
    if (request == USBDEVFS_REAPURBNDELAY && !reapable_.empty())
      return Reap(data);
    return {-1, ENODEV};
  }
  switch (request) {
    case USBDEVFS_GET_CAPABILITIES:
      // The last capability promises what the branch for a gone device does: completed URBs can
      // still be reaped.
      As<std::uint32_t>(data) = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
      return {};
    case USBDEVFS_CONNECTINFO:
      As<usbdevfs_connectinfo>(data) = {static_cast<unsigned>(identity_.number), 0};
      return {};
    case USBDEVFS_GET_SPEED:
      // The speed is the ioctl's return value, not something written to memory.
      return {2, 0};  // full speed
    case USBDEVFS_GETDRIVER:
      return GetDriver(data);
    case USBDEVFS_CLAIMINTERFACE:
      return Claim(As<unsigned>(data), false);
    case USBDEVFS_DISCONNECT_CLAIM:
      // libusb asks to detach any driver but another program's claim, which stays busy.
      return Claim(As<usbdevfs_disconnect_claim>(data).interface, true);
    case USBDEVFS_RELEASEINTERFACE:
      if (As<unsigned>(data) != ProgrammerInterface || !claimed_)
        return {-1, EINVAL};
      // Releasing does not bring a detached kernel driver back; that takes USBDEVFS_CONNECT, which
      // is refused while the claim lasts.
      claimed_ = false;
      ++record_.releases;
      return {};
    case USBDEVFS_IOCTL:
      return DriverIoctl(data);
    case USBDEVFS_SETCONFIGURATION:
      // Both accepted values succeed without changing any state; -1 is the usbfs way to ask for no
      // configuration.
      return As<int>(data) == 1 || As<int>(data) == -1 ? Reply{} : Reply{-1, EINVAL};
    case USBDEVFS_CLEAR_HALT:
      return ClearHalt(As<unsigned>(data));
    case USBDEVFS_SETINTERFACE:
    case USBDEVFS_RESET:
      return {};
    case USBDEVFS_SUBMITURB:
      return Submit(data);
    case USBDEVFS_REAPURB:  // libusb only reaps without waiting
    case USBDEVFS_REAPURBNDELAY:
      return Reap(data);
    case USBDEVFS_DISCARDURB:
      return Discard(arg);
    default:
      return {-1, ENOTTY};
  }
}

EmulatedUsbDevice::Reply EmulatedUsbDevice::GetDriver(UMockdevIoctlData* data) {
  auto& query = As<usbdevfs_getdriver>(data);
  if (query.interface != ProgrammerInterface)
    return {-1, ENODATA};
  const char* name = nullptr;
  // The two conditions exclude each other: Claim detaches the kernel driver before it sets
  // claimed_, and the driver cannot reconnect during a claim. ENODATA tells the client that
  // nothing is bound.
  if (holder_ == InterfaceHolder::OtherProgram || claimed_)
    name = UsbfsDriverName;
  if (holder_ == InterfaceHolder::KernelDriver && !driver_detached_)
    name = KernelDriverName;
  if (name == nullptr)
    return {-1, ENODATA};
  std::snprintf(query.driver, sizeof query.driver, "%s", name);
  return {};
}

// Only successful claims are counted. With a kernel driver bound, a plain claim gets EBUSY, while
// a disconnecting one detaches the driver first and then succeeds.
EmulatedUsbDevice::Reply EmulatedUsbDevice::Claim(unsigned interface, bool disconnect_driver) {
  if (interface != ProgrammerInterface)
    return {-1, ENOENT};
  if (holder_ == InterfaceHolder::OtherProgram)
    return {-1, EBUSY};
  if (holder_ == InterfaceHolder::KernelDriver && !driver_detached_) {
    if (!disconnect_driver)
      return {-1, EBUSY};
    driver_detached_ = true;
    record_.driver_bound = false;
  }
  claimed_ = true;
  ++record_.claims;
  return {};
}

EmulatedUsbDevice::Reply EmulatedUsbDevice::DriverIoctl(UMockdevIoctlData* data) {
  // The command wraps a second ioctl code meant for the interface's driver. Detaching twice, or
  // reconnecting a driver that is still bound, gives ENODATA.
  const auto& command = As<usbdevfs_ioctl>(data);
  if (command.ifno != static_cast<int>(ProgrammerInterface))
    return {-1, EINVAL};
  const bool has_driver = holder_ == InterfaceHolder::KernelDriver;
  switch (command.ioctl_code) {
    case USBDEVFS_DISCONNECT:
      if (!has_driver || driver_detached_)
        return {-1, ENODATA};
      driver_detached_ = true;
      record_.driver_bound = false;
      return {};
    case USBDEVFS_CONNECT:
      if (!has_driver || !driver_detached_)
        return {-1, ENODATA};
      if (claimed_)
        return {-1, EBUSY};
      driver_detached_ = false;
      record_.driver_bound = true;
      return {};
    default:
      return {-1, ENOTTY};
  }
}

// An error returned here means the URB was never taken and will not be reaped. An empty reply
// means it was accepted, and its outcome reaches the client as the URB's status.
EmulatedUsbDevice::Reply EmulatedUsbDevice::Submit(UMockdevIoctlData* data) {
  const usbdevfs_urb& header = HeaderOf(data);
  // OnIoctl drops its own reference when the ioctl ends, but the URB has to live until it is
  // reaped, so it takes another.
  Urb urb{Data(G_TYPE_CHECK_INSTANCE_CAST(g_object_ref(data), UMOCKDEV_TYPE_IOCTL_DATA,
                                          UMockdevIoctlData)),
          nullptr};
  // The buffer is a second block of client memory, found through the pointer inside the struct. A
  // URB of length zero keeps a null buffer, which the later steps check for.
  if (header.buffer_length > 0) {
    urb.buffer.reset(umockdev_ioctl_data_resolve(
        data, offsetof(usbdevfs_urb, buffer), static_cast<gsize>(header.buffer_length), nullptr));
    if (!urb.buffer)
      return {-1, EFAULT};
  }
  if (header.type == USBDEVFS_URB_TYPE_CONTROL) {
    // The programmer's commands go over its bulk endpoints only; it stalls every request.
    Complete(std::move(urb), -EPIPE, 0);
    return {};
  }
  const EndpointLayout& layout = identity_.endpoints;
  const bool known = header.endpoint == layout.bulk_in ||
                     (header.endpoint == layout.bulk_out && layout.has_bulk_out);
  if (header.type != USBDEVFS_URB_TYPE_BULK || !known)
    return {-1, ENOENT};
  if (!programmer_.present()) {
    // With -ENODEV the submission itself is refused. With another status the URB is queued first,
    // so that Unplug completes it along with those already waiting.
    if (unplug_status_ == -ENODEV) {
      Unplug();
      return {-1, ENODEV};
    }
    pending_.push_back(std::move(urb));
    Unplug();
    return {};
  }
  ++record_.bulk_urbs;
  const bool in = header.endpoint == layout.bulk_in;
  if (!in && urb.buffer && urb.buffer->data_len == 1)
    record_.codes.push_back({urb.buffer->data[0], clock_.Now()});
  // A stalled URB completes at once and never enters pending_, so Serve cannot give it data.
  if (Stalls(in)) {
    Complete(std::move(urb), -EPIPE, 0);
    return {};
  }
  pending_.push_back(std::move(urb));
  // Measured before Serve can complete anything. Two waiting URBs and one completed but not reaped
  // count as 3.
  record_.most_bulk_in_flight =
      std::max(record_.most_bulk_in_flight, static_cast<int>(pending_.size() + reapable_.size()));
  Serve();
  return {};
}

bool EmulatedUsbDevice::Stalls(bool in) {
  if (!in)
    return false;
  // With a stall at 2, the IN URBs numbered 0 and 1 pass and the third halts the endpoint. The
  // counter then moves beyond 2, so the halt does not recur once cleared.
  if (stall_at_in_urb_ && in_urbs_++ == *stall_at_in_urb_) {
    in_halted_ = true;
    std::array<std::uint8_t, BlockSize> dropped{};
    // Transmit is called until it has nothing left, so no remainder of the dropped answer reaches
    // an IN URB after the halt is cleared.
    while (programmer_.model().Transmit(dropped) > 0) {
    }
  }
  return in_halted_;
}

EmulatedUsbDevice::Reply EmulatedUsbDevice::ClearHalt(unsigned endpoint) {
  // Clearing an endpoint that is not halted also succeeds, but is not counted.
  if (endpoint == identity_.endpoints.bulk_in && in_halted_) {
    in_halted_ = false;
    ++record_.halts_cleared;
  }
  return {};
}

// Moves the pending URBs through the programmer until none can move: an IN URB waits for an
// answer, which a later OUT URB may bring.
void EmulatedUsbDevice::Serve() {
  // For an IN URB queued ahead of an OUT URB, the first pass skips the IN and completes the OUT,
  // the second can give the IN its answer, and a pass that moves nothing ends the loop.
  bool moved = true;
  while (moved) {
    moved = false;
    for (auto it = pending_.begin(); it != pending_.end();) {
      // The top bit of a USB endpoint address is its direction: 0x81 is IN, 0x01 is OUT.
      const bool in = (HeaderOf(it->header.get()).endpoint & 0x80) != 0;
      std::span<std::uint8_t> bytes;
      if (it->buffer)
        bytes = {it->buffer->data, static_cast<std::size_t>(it->buffer->data_len)};
      const auto transfer = in ? programmer_.GiveToHost(bytes) : programmer_.TakeFromHost(bytes);
      if (transfer.wire == EmulatedProgrammer::Wire::Gone) {
        // Unplug empties pending_, this URB included, so the iterator is no longer valid and the
        // loop must end here.
        Unplug();
        return;
      }
      // An IN URB with no bytes to carry stays queued instead of completing empty.
      if (transfer.wire == EmulatedProgrammer::Wire::Silent || (in && transfer.bytes == 0)) {
        ++it;
        continue;
      }
      // A change the cartridge's folder could not keep fails the URB, as a device error does.
      Complete(std::move(*it), transfer.wire == EmulatedProgrammer::Wire::Failed ? -EIO : 0,
               transfer.bytes);
      // Complete has moved the contents out, leaving an empty shell that must go before the next
      // pass reads its header.
      it = pending_.erase(it);
      moved = true;
    }
  }
}

// The status is zero or a negative errno, as in the kernel. A caller that takes the URB from
// pending_ has to remove its entry there itself.
void EmulatedUsbDevice::Complete(Urb urb, int status, std::size_t actual) {
  usbdevfs_urb& header = HeaderOf(urb.header.get());
  header.status = status;
  header.actual_length = static_cast<int>(actual);
  reapable_.push_back(std::move(urb));
  signal_.Set(true);
}

EmulatedUsbDevice::Reply EmulatedUsbDevice::Reap(UMockdevIoctlData* data) {
  // Nothing here waits: an empty queue gives EAGAIN for both reap requests. Otherwise URBs come
  // back in the order they completed.
  if (reapable_.empty())
    return {-1, EAGAIN};
  Urb urb = std::move(reapable_.front());
  reapable_.pop_front();
  // The client gets its own URB pointer back; umockdev writes the URB and its buffer back too.
  umockdev_ioctl_data_set_ptr(data, 0, urb.header.get());
  if (reapable_.empty())
    signal_.Set(false);
  return {};
}

EmulatedUsbDevice::Reply EmulatedUsbDevice::Discard(UMockdevIoctlData* arg) {
  // The argument is the client's URB address itself.
  const auto address = *reinterpret_cast<const gulong*>(arg->data);
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (it->header->client_addr == address) {
      // The URB is moved out before its entry is erased. It still has to be reaped, with -ENOENT
      // marking it as cancelled; one that has already completed is not found here and gives
      // EINVAL.
      Urb urb = std::move(*it);
      pending_.erase(it);
      Complete(std::move(urb), -ENOENT, 0);
      return {};
    }
  }
  return {-1, EINVAL};
}

void EmulatedUsbDevice::Unplug() {
  // Only the first unplug uses the configured status. A later call gets -ENODEV, finds nothing
  // pending and leaves the testbed alone, so calling it again does no harm.
  const int status = record_.gone ? -ENODEV : unplug_status_;
  record_.gone = true;
  while (!pending_.empty()) {
    Urb urb = std::move(pending_.front());
    pending_.pop_front();
    Complete(std::move(urb), status, 0);
  }
  // With -ENODEV the sysfs record stays on the testbed and only the node's answers show that the
  // device has gone.
  if (status != -ENODEV && !removed_) {
    umockdev_testbed_remove_device(testbed_, SysPath(identity_).c_str());
    removed_ = true;
  }
}

}  // namespace orvane::usbtest

#include "link/usb/UsbTransport.h"

#include <libusb.h>

#include <climits>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>

namespace orvane {

namespace {

constexpr int ProgrammerInterface = 0;

struct ContextDeleter {
  void operator()(libusb_context* context) const { libusb_exit(context); }
};
struct DeviceListDeleter {
  void operator()(libusb_device** list) const { libusb_free_device_list(list, 1); }
};
struct HandleDeleter {
  void operator()(libusb_device_handle* handle) const { libusb_close(handle); }
};
struct ConfigDeleter {
  void operator()(libusb_config_descriptor* config) const { libusb_free_config_descriptor(config); }
};
using ContextPtr = std::unique_ptr<libusb_context, ContextDeleter>;
using DeviceListPtr = std::unique_ptr<libusb_device*, DeviceListDeleter>;
using HandlePtr = std::unique_ptr<libusb_device_handle, HandleDeleter>;
using ConfigPtr = std::unique_ptr<libusb_config_descriptor, ConfigDeleter>;

// "USB bus 001 device 002": how the user finds the device in lsusb and /dev/bus/usb.
std::string Where(libusb_device* device) {
  char text[48];
  std::snprintf(text, sizeof text, "USB bus %03u device %03u", libusb_get_bus_number(device),
                libusb_get_device_address(device));
  return text;
}

// What the user is told when the device is there but cannot be taken; empty when the device
// went away meanwhile, which is simply "not found".
std::string OpenFailureReason(int error, libusb_device* device) {
  switch (error) {
    case LIBUSB_ERROR_NO_DEVICE:
      return {};
    case LIBUSB_ERROR_ACCESS:
      return "No permission to use the programmer (" + Where(device) +
             "): install the udev rule 60-orvane.rules as the README says, then plug the "
             "programmer in again.";
    case LIBUSB_ERROR_BUSY:
      return "The programmer (" + Where(device) +
             ") is in use by another program: close that program and try again.";
    default:
      return "The programmer (" + Where(device) +
             ") cannot be opened: " + libusb_strerror(static_cast<libusb_error>(error)) + ".";
  }
}

libusb_device* FindProgrammer(libusb_device* const* list) {
  for (; *list != nullptr; ++list) {
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(*list, &descriptor) != LIBUSB_SUCCESS)
      continue;
    if (descriptor.idVendor == ProgrammerVendorId && descriptor.idProduct == ProgrammerProductId) {
      return *list;
    }
  }
  return nullptr;
}

struct Endpoints {
  std::optional<std::uint8_t> in;
  std::optional<std::uint8_t> out;
};

// The first bulk IN and the first bulk OUT endpoint of the interface's first setting.
Endpoints FindEndpoints(const libusb_config_descriptor& config) {
  Endpoints found;
  for (int i = 0; i < config.bNumInterfaces; ++i) {
    const libusb_interface& interface = config.interface[i];
    if (interface.num_altsetting < 1)
      continue;
    const libusb_interface_descriptor& setting = interface.altsetting[0];
    if (setting.bInterfaceNumber != ProgrammerInterface)
      continue;
    for (int e = 0; e < setting.bNumEndpoints; ++e) {
      const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
      if ((endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) {
        continue;
      }
      auto& slot = (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN
                       ? found.in
                       : found.out;
      if (!slot)
        slot = endpoint.bEndpointAddress;
    }
  }
  return found;
}

TransferResult ResultOf(int error, int transferred) {
  TransferResult result;
  result.transferred = transferred > 0 ? static_cast<std::size_t>(transferred) : 0;
  switch (error) {
    case LIBUSB_SUCCESS:
      result.status = TransferStatus::Ok;
      break;
    case LIBUSB_ERROR_TIMEOUT:
      result.status = TransferStatus::Timeout;
      break;
    case LIBUSB_ERROR_NO_DEVICE:
      result.status = TransferStatus::NoDevice;
      break;
    case LIBUSB_ERROR_PIPE:
      result.status = TransferStatus::Failed;
      result.detail = "the programmer stalled the endpoint";
      break;
    case LIBUSB_ERROR_OVERFLOW:
      result.status = TransferStatus::Failed;
      result.detail = "the programmer sent more than was asked";
      break;
    default:
      result.status = TransferStatus::Failed;
      result.detail = libusb_strerror(static_cast<libusb_error>(error));
      break;
  }
  return result;
}

// Whether the device at `bus`/`address` is on the bus, as a fresh enumeration finds it: the
// session's own context may keep a list that no hotplug event has updated (no udev daemon).
bool Listed(std::uint8_t bus, std::uint8_t address) {
  libusb_context* raw = nullptr;
  if (libusb_init(&raw) != LIBUSB_SUCCESS)
    return true;  // cannot tell: taken as there
  const ContextPtr context(raw);
  libusb_device** raw_list = nullptr;
  if (libusb_get_device_list(raw, &raw_list) < 0)
    return true;
  const DeviceListPtr list(raw_list);
  for (libusb_device* const* device = list.get(); *device != nullptr; ++device) {
    if (libusb_get_bus_number(*device) == bus && libusb_get_device_address(*device) == address)
      return true;
  }
  return false;
}

}  // namespace

// Members are released in reverse order: the claim, then the device, then the context.
class UsbTransport::Session {
 public:
  ~Session() {
    if (claimed)
      libusb_release_interface(handle.get(), ProgrammerInterface);
  }

  TransferResult Transfer(std::optional<std::uint8_t> endpoint, std::uint8_t* data,
                          std::size_t length) {
    if (!endpoint)
      return {TransferStatus::NotOpen, 0, {}};
    if (length > static_cast<std::size_t>(INT_MAX))
      return {TransferStatus::Failed, 0, "too long"};
    int transferred = 0;
    const int error =
        libusb_bulk_transfer(handle.get(), *endpoint, data, static_cast<int>(length), &transferred,
                             static_cast<unsigned int>(TransferTimeLimit.count()));
    const TransferResult result =
        CheckedForRemoval(ResultOf(error, transferred), [this] { return Listed(bus, address); });
    // A halted endpoint stays halted until the host clears it, through every later command.
    if (error == LIBUSB_ERROR_PIPE && result.status != TransferStatus::NoDevice)
      libusb_clear_halt(handle.get(), *endpoint);
    return result;
  }

  ContextPtr context;
  HandlePtr handle;
  bool claimed = false;
  Endpoints endpoints;
  std::uint8_t bus = 0;
  std::uint8_t address = 0;
};

UsbTransport::UsbTransport() = default;
UsbTransport::~UsbTransport() = default;

OpenResult UsbTransport::Open() {
  session_.reset();
  auto session = std::make_unique<Session>();

  libusb_context* context = nullptr;
  if (const int error = libusb_init(&context); error != LIBUSB_SUCCESS) {
    return {false, false,
            std::string("USB cannot be used: ") +
                libusb_strerror(static_cast<libusb_error>(error)) + "."};
  }
  session->context.reset(context);

  libusb_device** raw_list = nullptr;
  if (const auto count = libusb_get_device_list(context, &raw_list); count < 0) {
    return {false, false,
            std::string("The USB devices cannot be listed: ") +
                libusb_strerror(static_cast<libusb_error>(count)) + "."};
  }
  const DeviceListPtr list(raw_list);
  libusb_device* device = FindProgrammer(list.get());
  if (device == nullptr)
    return {};

  libusb_device_handle* handle = nullptr;
  if (const int error = libusb_open(device, &handle); error != LIBUSB_SUCCESS) {
    return {false, false, OpenFailureReason(error, device)};
  }
  session->handle.reset(handle);
  session->bus = libusb_get_bus_number(device);
  session->address = libusb_get_device_address(device);
  // Claiming then detaches a kernel driver that holds the interface, and releasing gives the
  // interface back to it. Platforms without kernel drivers to detach refuse, harmlessly.
  libusb_set_auto_detach_kernel_driver(handle, 1);
  if (const int error = libusb_claim_interface(handle, ProgrammerInterface);
      error != LIBUSB_SUCCESS) {
    return {false, false, OpenFailureReason(error, device)};
  }
  session->claimed = true;

  libusb_config_descriptor* raw_config = nullptr;
  if (const int error = libusb_get_active_config_descriptor(device, &raw_config);
      error != LIBUSB_SUCCESS) {
    return {false, false, OpenFailureReason(error, device)};
  }
  const ConfigPtr config(raw_config);
  session->endpoints = FindEndpoints(*config);

  OpenResult result{session->endpoints.in.has_value(), session->endpoints.out.has_value(), {}};
  if (!result.ok()) {
    result.reason = "The device at " + Where(device) +
                    " is not an Orvane programmer as this program knows it: its interface 0 "
                    "lacks a bulk IN or a bulk OUT endpoint.";
  }
  // A channel that opened stays usable until the next Open, as with any transport.
  session_ = std::move(session);
  return result;
}

namespace {

struct TransferDeleter {
  void operator()(libusb_transfer* transfer) const { libusb_free_transfer(transfer); }
};
using TransferPtr = std::unique_ptr<libusb_transfer, TransferDeleter>;

// One bulk transfer of an exchange, submitted at once; `done` is set by libusb's callback, or
// at once when the submission was refused.
struct Leg {
  TransferPtr transfer{libusb_alloc_transfer(0)};
  int done = 0;
  int error = LIBUSB_SUCCESS;  // of the submission, when it was refused

  static void LIBUSB_CALL Completed(libusb_transfer* transfer) {
    static_cast<Leg*>(transfer->user_data)->done = 1;
  }
  void Submit(libusb_device_handle* handle, std::optional<std::uint8_t> endpoint,
              std::uint8_t* data, std::size_t length) {
    if (!transfer || !endpoint || length > static_cast<std::size_t>(INT_MAX)) {
      error = !transfer ? LIBUSB_ERROR_NO_MEM
                        : (!endpoint ? LIBUSB_ERROR_NOT_FOUND : LIBUSB_ERROR_INVALID_PARAM);
      done = 1;
      return;
    }
    libusb_fill_bulk_transfer(transfer.get(), handle, *endpoint, data, static_cast<int>(length),
                              &Leg::Completed, this,
                              static_cast<unsigned int>(TransferTimeLimit.count()));
    error = libusb_submit_transfer(transfer.get());
    if (error != LIBUSB_SUCCESS)
      done = 1;
  }
  bool in_flight() const { return done == 0; }
  TransferResult Result() const {
    if (error == LIBUSB_ERROR_NOT_FOUND)
      return {TransferStatus::NotOpen, 0, {}};
    if (error != LIBUSB_SUCCESS)
      return ResultOf(error, 0);
    return ResultOf(StatusError(transfer->status), transfer->actual_length);
  }

  static int StatusError(libusb_transfer_status status) {
    switch (status) {
      case LIBUSB_TRANSFER_COMPLETED:
        return LIBUSB_SUCCESS;
      case LIBUSB_TRANSFER_TIMED_OUT:
        return LIBUSB_ERROR_TIMEOUT;
      case LIBUSB_TRANSFER_NO_DEVICE:
        return LIBUSB_ERROR_NO_DEVICE;
      case LIBUSB_TRANSFER_STALL:
        return LIBUSB_ERROR_PIPE;
      case LIBUSB_TRANSFER_OVERFLOW:
        return LIBUSB_ERROR_OVERFLOW;
      case LIBUSB_TRANSFER_CANCELLED:
        return LIBUSB_ERROR_INTERRUPTED;
      case LIBUSB_TRANSFER_ERROR:
        break;
    }
    return LIBUSB_ERROR_IO;
  }
};

}  // namespace

// Exchanges as pairs of libusb transfers; each endpoint keeps its own order, so the command
// bytes go out in submission order and the answers come back in it.
class UsbQueue final : public TransferQueue {
 public:
  UsbQueue(libusb_context* context, libusb_device_handle* handle, Endpoints endpoints)
      : context_(context), handle_(handle), endpoints_(endpoints) {}
  ~UsbQueue() override { Drain(); }
  UsbQueue(const UsbQueue&) = delete;
  UsbQueue& operator=(const UsbQueue&) = delete;

  void Submit(std::span<const std::uint8_t> command, std::span<std::uint8_t> answer) override {
    auto& exchange = *pending_.emplace_back(std::make_unique<Exchange>());
    // libusb takes one pointer type for both directions; it does not write to an OUT buffer.
    exchange.command.Submit(handle_, endpoints_.out, const_cast<std::uint8_t*>(command.data()),
                            command.size());
    // An answer behind a refused command would wait for bytes never asked.
    if (exchange.command.error == LIBUSB_SUCCESS)
      exchange.answer.Submit(handle_, endpoints_.in, answer.data(), answer.size());
    else
      exchange.answer.done = 1;
  }

  ExchangeResult Reap() override {
    const std::unique_ptr<Exchange> exchange = std::move(pending_.front());
    pending_.pop_front();
    WaitFor(exchange->command);
    WaitFor(exchange->answer);
    ExchangeResult result{exchange->command.Result(), {}};
    result.answer = exchange->command.error == LIBUSB_SUCCESS
                        ? exchange->answer.Result()
                        : TransferResult{result.command.status, 0, {}};
    ClearHalts(*exchange);
    return result;
  }

  void Drain() override {
    for (auto& exchange : pending_) {
      for (Leg* leg : {&exchange->command, &exchange->answer}) {
        if (leg->in_flight())
          libusb_cancel_transfer(leg->transfer.get());
      }
    }
    // Each cancelled transfer still calls back: only then may its memory go.
    for (auto& exchange : pending_) {
      WaitFor(exchange->command);
      WaitFor(exchange->answer);
      ClearHalts(*exchange);
    }
    pending_.clear();
  }

  std::size_t pending() const override { return pending_.size(); }

 private:
  struct Exchange {
    Leg command;
    Leg answer;
  };

  void WaitFor(Leg& leg) {
    while (leg.in_flight()) {
      // libusb times each transfer out by itself; the wait only bounds one round of events.
      timeval limit{1, 0};
      if (const int error = libusb_handle_events_timeout_completed(context_, &limit, &leg.done);
          error != LIBUSB_SUCCESS && error != LIBUSB_ERROR_INTERRUPTED) {
        // The event loop itself failed: the transfer cannot complete any more.
        libusb_cancel_transfer(leg.transfer.get());
      }
    }
  }

  // A halted endpoint stays halted until the host clears it, through every later command.
  void ClearHalts(const Exchange& exchange) {
    if (exchange.command.transfer && exchange.command.transfer->status == LIBUSB_TRANSFER_STALL)
      libusb_clear_halt(handle_, *endpoints_.out);
    if (exchange.answer.transfer && exchange.answer.transfer->status == LIBUSB_TRANSFER_STALL)
      libusb_clear_halt(handle_, *endpoints_.in);
  }

  libusb_context* context_;
  libusb_device_handle* handle_;
  Endpoints endpoints_;
  // Pointers: libusb keeps each leg's address until its callback.
  std::deque<std::unique_ptr<Exchange>> pending_;
};

std::unique_ptr<TransferQueue> UsbTransport::StartQueue(std::size_t) {
  if (!session_ || !session_->handle)
    return nullptr;
  Session& session = *session_;
  return WithRemovalCheck(
      std::make_unique<UsbQueue>(session.context.get(), session.handle.get(), session.endpoints),
      [&session] { return Listed(session.bus, session.address); });
}

TransferResult UsbTransport::Write(std::span<const std::uint8_t> bytes) {
  if (!session_)
    return {TransferStatus::NotOpen, 0, {}};
  // libusb takes one pointer type for both directions; it does not write to an OUT buffer.
  return session_->Transfer(session_->endpoints.out, const_cast<std::uint8_t*>(bytes.data()),
                            bytes.size());
}

TransferResult UsbTransport::Read(std::span<std::uint8_t> bytes) {
  if (!session_)
    return {TransferStatus::NotOpen, 0, {}};
  return session_->Transfer(session_->endpoints.in, bytes.data(), bytes.size());
}

}  // namespace orvane

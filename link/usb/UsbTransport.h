#pragma once

#include <cstdint>
#include <memory>

#include "link/Transport.h"

namespace orvane {

inline constexpr std::uint16_t ProgrammerVendorId = 0x03EB;
inline constexpr std::uint16_t ProgrammerProductId = 0x0004;

// The programmer over libusb: the first 03EB:0004 device in enumeration order, its interface 0,
// the bulk IN endpoint as the read channel and the bulk OUT endpoint as the write channel.
// Each Open releases everything the last one took and starts from a fresh enumeration, so a
// programmer plugged in again is found by the next command.
class UsbTransport final : public Transport {
 public:
  UsbTransport();
  ~UsbTransport() override;
  UsbTransport(const UsbTransport&) = delete;
  UsbTransport& operator=(const UsbTransport&) = delete;

  OpenResult Open() override;
  TransferResult Write(std::span<const std::uint8_t> bytes) override;
  TransferResult Read(std::span<std::uint8_t> bytes) override;
  // libusb's asynchronous transfers: each exchange's OUT and IN submitted at once.
  std::unique_ptr<TransferQueue> StartQueue(std::size_t depth) override;

 private:
  class Session;  // what one Open holds: the library context, the device, the claim
  std::unique_ptr<Session> session_;
};

}  // namespace orvane

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::usbtest {

inline constexpr std::uint8_t BulkInEndpoint = 0x81;
inline constexpr std::uint8_t BulkOutEndpoint = 0x02;

// Who a device on the emulated bus is: its identifiers, its place, and whether its interface
// offers the bulk OUT endpoint next to the bulk IN one.
struct UsbIdentity {
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  int number = 2;  // device address on bus 1
  bool has_out_endpoint = true;
};

// The device descriptor followed by the configuration with interface 0 and its endpoints,
// as sysfs offers them in "descriptors".
std::vector<std::uint8_t> Descriptors(const UsbIdentity& identity);

// The node libusb opens, relative to the root: "dev/bus/usb/001/002".
std::string DeviceNode(const UsbIdentity& identity);

// The device in umockdev's record format, as the kernel would show it in sysfs and udev.
std::string SysfsRecord(const UsbIdentity& identity);

}  // namespace orvane::usbtest

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::usbtest {

// The endpoints of interface 0, in the order its descriptors list them.
struct EndpointLayout {
  // An interrupt IN endpoint ahead of the bulk ones, as a status channel would be: not one of
  // the programmer's channels, and no URB is taken on it.
  std::optional<std::uint8_t> interrupt_in;
  std::uint8_t bulk_in = 0x81;
  std::uint8_t bulk_out = 0x02;
  bool has_bulk_out = true;
};

// Who a device on the emulated bus is: its identifiers, its place and its endpoints.
struct UsbIdentity {
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  int number = 2;  // device address on bus 1
  EndpointLayout endpoints;
};

// The device descriptor followed by the configuration with interface 0 and its endpoints,
// as sysfs offers them in "descriptors".
std::vector<std::uint8_t> Descriptors(const UsbIdentity& identity);

// The node libusb opens, relative to the root: "dev/bus/usb/001/002".
std::string DeviceNode(const UsbIdentity& identity);

// The device's folder in sysfs: "/sys/devices/…/usb1/1-1" for address 2.
std::string SysPath(const UsbIdentity& identity);

// The device in umockdev's record format, as the kernel would show it in sysfs and udev.
std::string SysfsRecord(const UsbIdentity& identity);

}  // namespace orvane::usbtest

#include "tests/usb/UsbDescriptors.h"

#include <cstdio>

namespace orvane::usbtest {

namespace {

std::uint8_t Low(unsigned value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}
std::uint8_t High(unsigned value) {
  return static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

std::string Format(const char* format, int value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The device's place below /sys: port n - 1 of the root hub of bus 1.
std::string DevicePath(int number) {
  return "/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(number - 1);
}

}  // namespace

std::vector<std::uint8_t> Descriptors(const UsbIdentity& identity) {
  const EndpointLayout& layout = identity.endpoints;
  // 64-byte packets, as full speed allows for bulk; an interrupt endpoint polled every 10 ms.
  std::vector<std::vector<std::uint8_t>> endpoints;
  if (layout.interrupt_in)
    endpoints.push_back({7, 0x05, *layout.interrupt_in, 0x03, 8, 0, 10});
  endpoints.push_back({7, 0x05, layout.bulk_in, 0x02, 64, 0, 0});
  if (layout.has_bulk_out)
    endpoints.push_back({7, 0x05, layout.bulk_out, 0x02, 64, 0, 0});
  const auto count = static_cast<std::uint8_t>(endpoints.size());
  const unsigned total = 9 + 9 + 7u * count;
  std::vector<std::uint8_t> bytes = {
      // device: USB 2.0, vendor class, 64-byte EP0, release 1.00, one configuration
      18, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 64, Low(identity.vendor), High(identity.vendor),
      Low(identity.product), High(identity.product), 0x00, 0x01, 0, 0, 0, 1,
      // configuration 1, bus powered, 100 mA
      9, 0x02, Low(total), High(total), 1, 1, 0, 0x80, 50,
      // interface 0, vendor specific
      9, 0x04, 0, 0, count, 0xFF, 0x00, 0x00, 0};
  for (const auto& endpoint : endpoints)
    bytes.insert(bytes.end(), endpoint.begin(), endpoint.end());
  return bytes;
}

std::string DeviceNode(const UsbIdentity& identity) {
  return Format("dev/bus/usb/001/%03d", identity.number);
}

std::string SysPath(const UsbIdentity& identity) {
  return "/sys" + DevicePath(identity.number);
}

std::string SysfsRecord(const UsbIdentity& identity) {
  std::string hex;
  for (const std::uint8_t byte : Descriptors(identity))
    hex += Format("%02x", byte);
  char ids[64];
  std::snprintf(ids, sizeof ids, "A: idVendor=%04x\\n\nA: idProduct=%04x\\n\n", identity.vendor,
                identity.product);
  char product[64];
  std::snprintf(product, sizeof product, "E: PRODUCT=%x/%x/100\n", identity.vendor,
                identity.product);
  const int n = identity.number;
  // In A: values "\n" stands for the newline that ends every sysfs attribute.
  return "P: " + DevicePath(n) + "\n" + "N: " + DeviceNode(identity).substr(4) + "\n" +
         "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n" + "E: DEVNAME=/" + DeviceNode(identity) +
         "\n" + "E: BUSNUM=001\n" + Format("E: DEVNUM=%03d\n", n) + product + "A: busnum=1\\n\n" +
         Format("A: devnum=%d\\n\n", n) + ids +
         "A: speed=12\\n\nA: bConfigurationValue=1\\n\nA: bNumConfigurations=1\\n\n" +
         Format("A: dev=189:%d\\n\n", n - 1) + "H: descriptors=" + hex + "\n";
}

}  // namespace orvane::usbtest

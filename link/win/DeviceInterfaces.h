#pragma once

#include <windows.h>
// windows.h first: setupapi.h needs its types.
#include <setupapi.h>

#include <functional>
#include <string>
#include <string_view>

namespace orvane {

// One device interface that is present: its path, and the service of the driver its device is
// bound to ("WinUSB", the vendor driver's, ...), empty when the system names none.
struct DeviceInterface {
  std::string_view path;
  std::string_view service;
};

// The device interfaces of the USB devices that are present, in enumeration order.
// SetupApiInterfaces asks the system; tests list their own.
class DeviceInterfaces {
 public:
  virtual ~DeviceInterfaces() = default;
  // Calls `visit` with each interface until it returns false or the enumeration ends. A set
  // that cannot be obtained, or a member that cannot be enumerated, ends it.
  virtual void Enumerate(const std::function<bool(const DeviceInterface& found)>& visit) = 0;
};

// {A5DCBF10-6530-11D2-901F-00C04FB951ED}: the USB device interface class.
inline constexpr GUID UsbDeviceInterfaceClass = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

// The device-setup calls the enumeration makes: the system's, or a test's in their place.
struct SetupApiCalls {
  decltype(&SetupDiGetClassDevsA) get_class_devs = &SetupDiGetClassDevsA;
  decltype(&SetupDiEnumDeviceInterfaces) enum_device_interfaces = &SetupDiEnumDeviceInterfaces;
  decltype(&SetupDiGetDeviceInterfaceDetailA) get_device_interface_detail =
      &SetupDiGetDeviceInterfaceDetailA;
  decltype(&SetupDiGetDeviceRegistryPropertyA) get_device_registry_property =
      &SetupDiGetDeviceRegistryPropertyA;
  decltype(&SetupDiDestroyDeviceInfoList) destroy_device_info_list = &SetupDiDestroyDeviceInfoList;
};

// The system's device-setup service: the present devices exposing an interface class.
class SetupApiInterfaces final : public DeviceInterfaces {
 public:
  explicit SetupApiInterfaces(const GUID& interface_class = UsbDeviceInterfaceClass,
                              SetupApiCalls calls = {})
      : interface_class_(interface_class), calls_(calls) {}
  void Enumerate(const std::function<bool(const DeviceInterface& found)>& visit) override;

 private:
  // The service of the member's device; empty when it has none or it cannot be read.
  std::string ServiceOf(HDEVINFO set, SP_DEVINFO_DATA& device) const;

  GUID interface_class_;
  SetupApiCalls calls_;
};

}  // namespace orvane

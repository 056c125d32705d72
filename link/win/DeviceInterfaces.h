#pragma once

#include <functional>
#include <string_view>

namespace orvane {

// The device interface paths of the USB devices that are present, in enumeration order.
// SetupApiInterfaces asks the system; tests list their own.
class DeviceInterfaces {
 public:
  virtual ~DeviceInterfaces() = default;
  // Calls `visit` with each path until it returns false or the enumeration ends. A set that
  // cannot be obtained, or a member that cannot be enumerated, ends it.
  virtual void Enumerate(const std::function<bool(std::string_view path)>& visit) = 0;
};

// The system's device-setup service: present devices exposing the USB device interface class.
class SetupApiInterfaces final : public DeviceInterfaces {
 public:
  void Enumerate(const std::function<bool(std::string_view path)>& visit) override;
};

}  // namespace orvane

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "link/win/DeviceInterfaces.h"

namespace orvane {

namespace {

struct DeviceSetCloser {
  decltype(&SetupDiDestroyDeviceInfoList) destroy;
  void operator()(void* set) const { destroy(set); }
};
using DeviceSet = std::unique_ptr<void, DeviceSetCloser>;

// Service names are registry key names: at most 255 characters.
constexpr DWORD ServiceNameCapacity = 256;

}  // namespace

std::string SetupApiInterfaces::ServiceOf(HDEVINFO set, SP_DEVINFO_DATA& device) const {
  std::array<char, ServiceNameCapacity> name{};
  DWORD type = 0;
  DWORD required = 0;
  if (!calls_.get_device_registry_property(set, &device, SPDRP_SERVICE, &type,
                                           reinterpret_cast<BYTE*>(name.data()),
                                           static_cast<DWORD>(name.size()), &required))
    return {};  // no driver bound, or a name no service can have
  if (type != REG_SZ)
    return {};
  // The name ends at its terminator, or where the bytes the call reported end.
  const std::size_t length = std::min<std::size_t>(required, name.size());
  return std::string(name.data(), strnlen(name.data(), length));
}

void SetupApiInterfaces::Enumerate(const std::function<bool(const DeviceInterface& found)>& visit) {
  // DIGCF_PRESENT | DIGCF_DEVICEINTERFACE (0x12); no enumerator name, no window.
  HDEVINFO raw = calls_.get_class_devs(&interface_class_, nullptr, nullptr,
                                       DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (raw == INVALID_HANDLE_VALUE)
    return;
  const DeviceSet set(raw, DeviceSetCloser{calls_.destroy_device_info_list});

  for (DWORD member = 0;; ++member) {
    SP_DEVICE_INTERFACE_DATA interface_data{};
    interface_data.cbSize = sizeof(interface_data);
    if (!calls_.enum_device_interfaces(raw, nullptr, &interface_class_, member, &interface_data))
      return;  // no more interfaces, or the set cannot be read further

    // First ask how large the detail is, then fetch it. The size field holds the size of the
    // record's fixed part as this build lays it out (not the byte count allocated).
    DWORD required = 0;
    calls_.get_device_interface_detail(raw, &interface_data, nullptr, 0, &required, nullptr);
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A))
      continue;  // this member cannot be sized: skip it
    std::vector<DWORD> buffer((required + sizeof(DWORD) - 1) / sizeof(DWORD));  // aligned
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    // The fetch also names the interface's device, whose driver service decides how it is
    // reached.
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    if (!calls_.get_device_interface_detail(raw, &interface_data, detail, required, nullptr,
                                            &device))
      continue;
    // The path ends at its terminator or at the end of the buffer, whichever comes first.
    const std::size_t capacity = required - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    const std::string_view path(detail->DevicePath, strnlen(detail->DevicePath, capacity));
    const std::string service = ServiceOf(raw, device);
    if (!visit({path, service}))
      return;
  }
}

}  // namespace orvane

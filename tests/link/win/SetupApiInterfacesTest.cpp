#include <windows.h>
// windows.h first: setupapi.h needs its types.
#include <setupapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/win/DeviceInterfaces.h"

namespace orvane {
namespace {

// {4D1E55B2-F16F-11CF-88CB-001111000030}: HID devices, which Wine offers without any hardware
// (USB devices it offers none).
constexpr GUID HidInterfaceClass = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// The same enumeration another way: the wide-character calls with a buffer of fixed size.
std::vector<std::string> PathsTheWideWay(const GUID& interface_class) {
  std::vector<std::string> paths;
  HDEVINFO set = SetupDiGetClassDevsW(&interface_class, nullptr, nullptr,
                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE)
    return paths;
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof(data);
  for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &interface_class, i, &data); ++i) {
    std::vector<DWORD> buffer(1024);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    detail->cbSize = sizeof(*detail);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail,
                                          static_cast<DWORD>(buffer.size() * sizeof(DWORD)),
                                          nullptr, nullptr))
      continue;
    std::string path(512, '\0');
    const int length = WideCharToMultiByte(CP_ACP, 0, detail->DevicePath, -1, path.data(),
                                           static_cast<int>(path.size()), nullptr, nullptr);
    path.resize(length > 0 ? static_cast<std::size_t>(length - 1) : 0);
    paths.push_back(path);
  }
  SetupDiDestroyDeviceInfoList(set);
  return paths;
}

TEST(SetupApiInterfacesTest, ListsEveryPathOfTheSystemsEnumerationInOrder) {
  const auto expected = PathsTheWideWay(HidInterfaceClass);
  if (expected.empty())
    GTEST_SKIP() << "this system offers no HID device interface";
  std::vector<std::string> listed;
  SetupApiInterfaces(HidInterfaceClass).Enumerate([&](std::string_view path) {
    listed.emplace_back(path);
    return true;
  });
  EXPECT_EQ(listed, expected);

  int visited = 0;
  SetupApiInterfaces(HidInterfaceClass).Enumerate([&](std::string_view) {
    ++visited;
    return false;
  });
  EXPECT_EQ(visited, 1);
}

}  // namespace
}  // namespace orvane

#include <windows.h>
// windows.h first: setupapi.h needs its types.
#include <setupapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "link/win/DeviceInterfaces.h"
#include "link/win/WinPipeTransport.h"

namespace orvane {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The sizes the records' size fields must hold, as the platform lays them out: 32 and 8 bytes on
// 64-bit Windows, 28 and 5 on 32-bit Windows (where the records are packed).
constexpr DWORD InterfaceDataSize = sizeof(void*) == 8 ? 32 : 28;
constexpr DWORD DetailFixedSize = sizeof(void*) == 8 ? 8 : 5;
constexpr DWORD DeviceRecordSize = sizeof(void*) == 8 ? 32 : 28;

// Stands in for the device-setup service: a set holding the given paths, each call recorded.
struct FakeSetupApi {
  // The set.
  std::vector<std::string> paths;
  bool set_available = true;
  std::optional<DWORD> enumeration_fails_at;  // this member's enumeration fails (not the end)
  std::optional<DWORD> unsized_member;        // its detail's size query reports no size
  std::optional<DWORD> unfetchable_member;    // fetching its detail fails
  // Each member's driver service as the registry holds it: its bytes as stored (the terminator
  // included or not) and its type; a member beyond the list has none.
  struct Service {
    std::string bytes;
    DWORD type = REG_SZ;
  };
  std::vector<Service> services;

  // What the calls were given.
  std::vector<GUID> classes;  // of the set's request and of each enumeration
  std::vector<bool> enumerator_or_window_given;
  std::vector<DWORD> flags;
  std::vector<DWORD> members_enumerated;
  std::vector<DWORD> interface_sizes;   // the interface record's size field, each enumeration
  std::vector<DWORD> size_queries;      // the member of each call without a buffer
  std::vector<DWORD> detail_sizes;      // the detail record's size field, each fetch
  std::vector<DWORD> buffer_sizes;      // the buffer's length, each fetch
  std::vector<DWORD> needed_sizes;      // what each fetch needed
  std::vector<DWORD> device_sizes;      // the device record's size field, each fetch
  std::vector<DWORD> property_members;  // the member of each registry property query
  std::vector<DWORD> properties;        // the property each query asked for
  bool enumeration_failed = false;
  int destroyed = 0;
  int foreign_sets = 0;  // calls on a set this service did not give out

  static inline FakeSetupApi* active = nullptr;
  FakeSetupApi() { active = this; }
  ~FakeSetupApi() { active = nullptr; }
  FakeSetupApi(const FakeSetupApi&) = delete;
  FakeSetupApi& operator=(const FakeSetupApi&) = delete;

  static SetupApiCalls Calls() {
    return {&GetClassDevs, &EnumDeviceInterfaces, &GetDeviceInterfaceDetail,
            &GetDeviceRegistryProperty, &DestroyDeviceInfoList};
  }

 private:
  static HDEVINFO TheSet() { return reinterpret_cast<HDEVINFO>(std::uintptr_t{0x5e7}); }
  void Check(HDEVINFO set) {
    if (set != TheSet())
      ++foreign_sets;
  }

  static HDEVINFO WINAPI GetClassDevs(const GUID* interface_class, PCSTR enumerator, HWND window,
                                      DWORD flags) {
    FakeSetupApi& api = *active;
    api.classes.push_back(*interface_class);
    api.enumerator_or_window_given.push_back(enumerator != nullptr || window != nullptr);
    api.flags.push_back(flags);
    if (!api.set_available) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
    }
    return TheSet();
  }

  static BOOL WINAPI EnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA,
                                          const GUID* interface_class, DWORD member,
                                          PSP_DEVICE_INTERFACE_DATA data) {
    FakeSetupApi& api = *active;
    api.Check(set);
    api.classes.push_back(*interface_class);
    api.members_enumerated.push_back(member);
    api.interface_sizes.push_back(data->cbSize);
    // A caller that goes on after a failure would ask for ever: stop it here.
    if (api.enumeration_failed)
      throw std::logic_error("enumerated on after the enumeration failed");
    api.enumeration_failed = api.enumeration_fails_at == member || member >= api.paths.size();
    if (api.enumeration_fails_at == member) {
      SetLastError(ERROR_INVALID_USER_BUFFER);
      return FALSE;
    }
    if (member >= api.paths.size()) {
      SetLastError(ERROR_NO_MORE_ITEMS);
      return FALSE;
    }
    data->InterfaceClassGuid = *interface_class;
    data->Flags = SPINT_ACTIVE;
    data->Reserved = member + 1;  // tells the detail calls which member this is
    return TRUE;
  }

  static BOOL WINAPI GetDeviceInterfaceDetail(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                                              PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD size,
                                              PDWORD required, PSP_DEVINFO_DATA device) {
    FakeSetupApi& api = *active;
    api.Check(set);
    const auto member = static_cast<DWORD>(data->Reserved - 1);
    const std::string& path = api.paths.at(member);
    const DWORD needed = static_cast<DWORD>(
        offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + path.size() + 1);
    if (detail == nullptr) {
      api.size_queries.push_back(member);
      if (required != nullptr)
        *required = api.unsized_member == member ? 0 : needed;
      SetLastError(api.unsized_member == member ? ERROR_INVALID_DATA : ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    api.detail_sizes.push_back(detail->cbSize);
    api.buffer_sizes.push_back(size);
    api.needed_sizes.push_back(needed);
    api.device_sizes.push_back(device != nullptr ? device->cbSize : 0);
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
      SetLastError(ERROR_INVALID_USER_BUFFER);  // as the system answers a wrong size field
      return FALSE;
    }
    if (size < needed) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    if (api.unfetchable_member == member) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    if (device != nullptr) {
      if (device->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
      }
      device->DevInst = member + 1;  // tells the property call which member this is
    }
    std::memcpy(detail->DevicePath, path.c_str(), path.size() + 1);
    return TRUE;
  }

  static BOOL WINAPI GetDeviceRegistryProperty(HDEVINFO set, PSP_DEVINFO_DATA device,
                                               DWORD property, PDWORD type, PBYTE buffer,
                                               DWORD size, PDWORD required) {
    FakeSetupApi& api = *active;
    api.Check(set);
    const DWORD member = device->DevInst - 1;
    api.property_members.push_back(member);
    api.properties.push_back(property);
    if (member >= api.services.size()) {
      SetLastError(ERROR_INVALID_DATA);  // as for a device with no driver bound
      return FALSE;
    }
    const Service& service = api.services[member];
    const auto length = static_cast<DWORD>(service.bytes.size());
    if (required != nullptr)
      *required = length;
    if (length > size) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    if (type != nullptr)
      *type = service.type;
    std::memcpy(buffer, service.bytes.data(), length);
    return TRUE;
  }

  static BOOL WINAPI DestroyDeviceInfoList(HDEVINFO set) {
    active->Check(set);
    ++active->destroyed;
    return TRUE;
  }
};

// Interface classes that Wine offers without any hardware (USB devices it offers none): HID
// devices {4D1E55B2-F16F-11CF-88CB-001111000030} in some runs, and always its one display
// adapter {5B45201D-F2F2-4F3B-85BB-30FF1F953599}, whose device names no driver service.
constexpr GUID SystemInterfaceClasses[] = {
    {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}},
    {0x5B45201D, 0xF2F2, 0x4F3B, {0x85, 0xBB, 0x30, 0xFF, 0x1F, 0x95, 0x35, 0x99}},
};

std::string Narrow(const wchar_t* text) {
  std::string narrow(512, '\0');
  const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(),
                                         static_cast<int>(narrow.size()), nullptr, nullptr);
  narrow.resize(length > 0 ? static_cast<std::size_t>(length - 1) : 0);
  return narrow;
}

using PathAndService = std::pair<std::string, std::string>;

// The same enumeration another way: the wide-character calls with buffers of fixed size.
std::vector<PathAndService> ListTheWideWay(const GUID& interface_class) {
  std::vector<PathAndService> listed;
  HDEVINFO set = SetupDiGetClassDevsW(&interface_class, nullptr, nullptr,
                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE)
    return listed;
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof(data);
  for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &interface_class, i, &data); ++i) {
    std::vector<DWORD> buffer(1024);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    detail->cbSize = sizeof(*detail);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail,
                                          static_cast<DWORD>(buffer.size() * sizeof(DWORD)),
                                          nullptr, &device))
      continue;
    wchar_t service[300] = {};
    if (!SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_SERVICE, nullptr,
                                           reinterpret_cast<BYTE*>(service),
                                           sizeof(service) - sizeof(wchar_t), nullptr))
      service[0] = L'\0';
    listed.emplace_back(Narrow(detail->DevicePath), Narrow(service));
  }
  SetupDiDestroyDeviceInfoList(set);
  return listed;
}

TEST(SetupApiInterfacesTest, ListsEveryPathOfTheSystemsEnumerationInOrder) {
  int compared = 0;
  for (const GUID& interface_class : SystemInterfaceClasses) {
    SCOPED_TRACE(interface_class.Data1);
    const auto expected = ListTheWideWay(interface_class);
    if (expected.empty())
      continue;
    std::vector<PathAndService> listed;
    SetupApiInterfaces(interface_class).Enumerate([&](const DeviceInterface& found) {
      listed.emplace_back(found.path, found.service);
      return true;
    });
    // The devices present can change meanwhile (Wine offers its HID devices in some runs and
    // not in others): then the comparison proves nothing.
    if (ListTheWideWay(interface_class) != expected)
      continue;
    EXPECT_EQ(listed, expected);
    ++compared;

    int visited = 0;
    SetupApiInterfaces(interface_class).Enumerate([&](const DeviceInterface&) {
      ++visited;
      return false;
    });
    EXPECT_EQ(visited, 1);
  }
  if (compared == 0)
    GTEST_SKIP() << "this system offers none of the interface classes, or they changed";
}

TEST(SetupApiInterfacesTest, EnumeratesMembersUntilFailureAndReleasesTheSet) {
  const std::vector<std::string> three = {"\\\\?\\usb#a", "\\\\?\\usb#bb", "\\\\?\\usb#ccc"};
  struct Case {
    const char* what;
    std::vector<std::string> paths;
    int visits_wanted;  // the visitor asks to stop after this many; -1: never
    bool set_available;
    std::optional<DWORD> enumeration_fails_at, unsized_member, unfetchable_member;
    std::vector<std::string> listed;
    std::vector<DWORD> members_enumerated;
    int destroyed;
  };
  const Case cases[] = {
      {"every member, until there is no next", three, -1, true, {}, {}, {}, three, {0, 1, 2, 3}, 1},
      {"the visitor stops at the second",
       three,
       2,
       true,
       {},
       {},
       {},
       {three[0], three[1]},
       {0, 1},
       1},
      {"an empty set", {}, -1, true, {}, {}, {}, {}, {0}, 1},
      {"no set to be had", three, -1, false, {}, {}, {}, {}, {}, 0},
      {"the enumeration fails midway", three, -1, true, 1, {}, {}, {three[0]}, {0, 1}, 1},
      {"a member that cannot be sized is passed over",
       three,
       -1,
       true,
       {},
       0,
       {},
       {three[1], three[2]},
       {0, 1, 2, 3},
       1},
      {"a member whose detail cannot be fetched is passed over",
       three,
       -1,
       true,
       {},
       {},
       1,
       {three[0], three[2]},
       {0, 1, 2, 3},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSetupApi api;
    api.paths = c.paths;
    api.set_available = c.set_available;
    api.enumeration_fails_at = c.enumeration_fails_at;
    api.unsized_member = c.unsized_member;
    api.unfetchable_member = c.unfetchable_member;
    std::vector<std::string> listed;
    SetupApiInterfaces(UsbDeviceInterfaceClass, FakeSetupApi::Calls())
        .Enumerate([&](const DeviceInterface& found) {
          listed.emplace_back(found.path);
          return static_cast<int>(listed.size()) != c.visits_wanted;
        });
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(api.members_enumerated, c.members_enumerated);
    EXPECT_EQ(api.destroyed, c.destroyed);
    EXPECT_EQ(api.foreign_sets, 0);

    // The set: present devices exposing the USB device interface class, no enumerator, no window.
    EXPECT_THAT(api.flags, ElementsAre(static_cast<DWORD>(0x12)));
    EXPECT_THAT(api.enumerator_or_window_given, ElementsAre(false));
    EXPECT_THAT(api.classes, Each(UsbDeviceInterfaceClass));
    EXPECT_THAT(api.interface_sizes, Each(InterfaceDataSize));
    // Each member's detail: its size asked first, then fetched into exactly that many bytes,
    // the size field holding the record's fixed part.
    std::vector<DWORD> sized;
    for (const DWORD member : api.members_enumerated) {
      if (member < c.paths.size() && c.enumeration_fails_at != member)
        sized.push_back(member);
    }
    EXPECT_EQ(api.size_queries, sized);
    EXPECT_THAT(api.detail_sizes, Each(DetailFixedSize));
    EXPECT_EQ(api.buffer_sizes, api.needed_sizes);
    // Each fetch names the member's device, and the driver service of each fetched member is
    // asked for once, before it is visited.
    EXPECT_EQ(api.device_sizes.size(), api.detail_sizes.size());
    EXPECT_THAT(api.device_sizes, Each(DeviceRecordSize));  // 0: none given
    std::vector<DWORD> fetched;
    for (const DWORD member : sized) {
      if (c.unsized_member != member && c.unfetchable_member != member)
        fetched.push_back(member);
    }
    EXPECT_EQ(api.property_members, fetched);
    EXPECT_THAT(api.properties, Each(static_cast<DWORD>(SPDRP_SERVICE)));
  }
}

TEST(SetupApiInterfacesTest, GivesEachPathTheServiceOfItsDevicesDriver) {
  const std::string longest(255, 's');
  struct Case {
    const char* what;
    std::string stored;  // the member's service as the registry holds it
    DWORD type;
    std::string service;  // as it reaches the visitor
  };
  const Case cases[] = {
      {"the generic driver", std::string("WinUSB", 7), REG_SZ, "WinUSB"},
      {"the vendor's driver", std::string("OrvaneUsb", 10), REG_SZ, "OrvaneUsb"},
      {"stored without its terminator", "WinUSB", REG_SZ, "WinUSB"},
      {"the longest name a service can have", longest + '\0', REG_SZ, longest},
      {"longer than any service name", std::string(300, 's') + '\0', REG_SZ, ""},
      {"not a string", std::string("WinUSB\0\0", 8), REG_MULTI_SZ, ""},
      {"an empty string", std::string(1, '\0'), REG_SZ, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSetupApi api;
    api.paths = {"\\\\?\\usb#one", "\\\\?\\usb#two"};
    api.services = {{c.stored, c.type}};  // the second member has no driver bound
    std::vector<std::string> services;
    SetupApiInterfaces(UsbDeviceInterfaceClass, FakeSetupApi::Calls())
        .Enumerate([&](const DeviceInterface& found) {
          services.emplace_back(found.service);
          return true;
        });
    EXPECT_THAT(services, ElementsAre(c.service, ""));
  }
}

TEST(SetupApiInterfacesTest, FindProgrammerStopsAfterTheFirstMatchingMember) {
  FakeSetupApi api;
  api.paths = {"\\\\?\\usb#vid_046d&pid_c52b#5&1a2b#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
               "\\\\?\\usb#vid_03eb&pid_0004#0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
               "\\\\?\\usb#vid_03eb&pid_0004#0002#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"};
  api.services = {{std::string("usbccgp", 8)}, {std::string("WinUSB", 7)}, {"OrvaneUsb"}};
  WinPipeTransport transport(
      std::make_unique<SetupApiInterfaces>(UsbDeviceInterfaceClass, FakeSetupApi::Calls()));
  EXPECT_TRUE(transport.FindProgrammer());
  EXPECT_EQ(std::string(transport.FoundPath.data()), api.paths[1]);
  EXPECT_EQ(transport.FoundService, "WinUSB");
  EXPECT_THAT(api.members_enumerated, ElementsAre(0, 1));
  EXPECT_EQ(api.destroyed, 1);
}

}  // namespace
}  // namespace orvane

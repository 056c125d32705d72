#include "tests/usb/UsbTestbed.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace orvane::usbtest {

UsbTestbed::UsbTestbed() : UsbTestbed(system_clock_) {}

UsbTestbed::UsbTestbed(const Clock& clock) : clock_(clock), testbed_(umockdev_testbed_new()) {
  gchar* root = umockdev_testbed_get_root_dir(testbed_);
  root_ = root;
  g_free(root);
  // A child run as another user must still see the bus; only device nodes are guarded.
  std::filesystem::permissions(
      root_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                 std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                 std::filesystem::perms::others_exec);
}

UsbTestbed::~UsbTestbed() {
  devices_.clear();  // detached before the testbed goes
  unplugged_.clear();
  g_object_unref(testbed_);
}

void UsbTestbed::OpenTo(uid_t user, gid_t group) {
  const auto give = [&](const std::filesystem::path& path) {
    if (lchown(path.c_str(), user, group) != 0) {
      throw std::system_error(errno, std::generic_category(), "chown " + path.string());
    }
  };
  give(root_);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root_ / "ioctl")) {
    give(entry.path());
  }
}

EmulatedUsbDevice& UsbTestbed::AddDevice(Cartridge& cartridge, UsbDeviceSetup setup) {
  const int number = next_number_++;
  devices_.push_back(std::make_unique<EmulatedUsbDevice>(testbed_, root_, std::move(setup),
                                                         cartridge, clock_, number));
  return *devices_.back();
}

void UsbTestbed::Unplug(EmulatedUsbDevice& device) {
  const auto it = std::find_if(devices_.begin(), devices_.end(),
                               [&](const auto& held) { return held.get() == &device; });
  if (it == devices_.end())
    throw std::invalid_argument("the device is not on this testbed");
  device.Disconnect();
  if (!device.removed())
    umockdev_testbed_remove_device(testbed_, SysPath(device.identity()).c_str());
  unplugged_.push_back(std::move(*it));
  devices_.erase(it);
}

}  // namespace orvane::usbtest

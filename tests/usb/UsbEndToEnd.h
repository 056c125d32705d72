#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "emulator/Cartridge.h"
#include "emulator/FaultPlan.h"
#include "platform/SharedVirtualClock.h"
#include "tests/support/Fixture.h"
#include "tests/usb/ChildProcess.h"
#include "tests/usb/UsbTestbed.h"

namespace orvane::usbtest {

// The "Time" lines hold the clock of each run; everything else must match.
std::string WithoutTimes(const std::string& log);
std::vector<std::string> Lines(const std::string& text);
using orvane::testing::PlanOf;

// orvane-cli, unmodified and without --emulate, against emulated programmers shown to it as USB
// devices. It and the devices share a virtual clock: its waits take no real time.
class UsbEndToEnd : public ::testing::Test {
 protected:
  // orvane-cli under the preload libraries, in `folder` of the work folder.
  ChildRun RunUsb(const std::vector<std::string>& args, const std::string& folder = "usb");
  // The same command through --emulate, on a cartridge of its own.
  ChildRun RunEmulated(const std::vector<std::string>& args,
                       const std::vector<std::string>& faults);
  std::filesystem::path Folder(const std::string& name);

  orvane::testing::TempDir work;
  Cartridge cartridge{work / "usb-cartridge"};
  SharedVirtualClock clock;
  UsbTestbed testbed{clock};
};

}  // namespace orvane::usbtest

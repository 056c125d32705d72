#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/SharedVirtualClock.h"

namespace orvane::usbtest {

struct ChildSetup {
  std::vector<std::string> argv;                   // argv[0] is the program's path
  std::map<std::string, std::string> environment;  // added to, or replacing, this process's
  std::filesystem::path folder;                    // working folder; this process's when empty
  std::optional<std::pair<uid_t, gid_t>> user;     // run as this user instead
  // A child still running then is killed: a hang fails its test instead of stopping the run.
  std::chrono::seconds time_limit{180};
};

struct ChildRun {
  int status = -1;  // exit status; 128 + the signal when killed
  bool timed_out = false;
  std::string out;
  std::string err;
};

ChildRun RunChild(const ChildSetup& setup);

// The environment entries that put a child under umockdev's preload library, so that its
// view of /sys and /dev is the testbed's. With `clock`, under the virtual-clock preload library
// too: its sleeps move the time `clock` gives the devices, and its clocks are shifted by it.
std::map<std::string, std::string> PreloadEnvironment(const SharedVirtualClock* clock = nullptr);

}  // namespace orvane::usbtest

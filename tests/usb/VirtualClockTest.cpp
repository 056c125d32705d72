// The virtual-clock preload library, in a program of its own: which sleeps move the shared
// virtual time, which clocks run ahead by it, and that absolute timers still fire in time.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <sstream>

#include "platform/SharedVirtualClock.h"
#include "tests/usb/ChildProcess.h"

namespace orvane::usbtest {
namespace {

using std::chrono::milliseconds;

std::map<std::string, std::string> Facts(const std::string& out) {
  std::map<std::string, std::string> facts;
  std::istringstream in(out);
  for (std::string name, value; in >> name >> value;)
    facts[name] = value;
  return facts;
}

TEST(VirtualClockPreload, TheProgramsSleepsMoveTheSharedTimeAndItsClocksFollow) {
  SharedVirtualClock clock;
  ChildSetup setup;
  setup.argv = {ORVANE_VIRTUAL_CLOCK_PROBE_PATH};
  setup.environment = PreloadEnvironment(&clock);
  const auto start = std::chrono::steady_clock::now();
  const ChildRun run = RunChild(setup);
  const auto real =
      std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
  ASSERT_EQ(run.status, 0) << run.err;
  auto facts = Facts(run.out);

  // sleep_for and clock_nanosleep to an absolute time are the program's; g_usleep is not.
  EXPECT_EQ(clock.sleeps(), 2);
  const milliseconds slept = std::chrono::hours(1) + std::chrono::minutes(1);
  // The sleep to an absolute time ends at that time: less the real time since it was read.
  EXPECT_LE(clock.Now(), slept);
  EXPECT_GE(clock.Now(), slept - real);
  // Each clock moved by the virtual time plus some of the real time the run took.
  for (const char* name :
       {"steady_clock_ms", "system_clock_ms", "clock_gettime_ms", "gettimeofday_ms"}) {
    ASSERT_TRUE(facts.count(name)) << name << " missing from: " << run.out;
    const milliseconds seen(std::stoll(facts[name]));
    EXPECT_GE(seen, slept) << name;
    EXPECT_LE(seen, slept + real) << name;
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(slept).count();
  EXPECT_GE(std::stoll(facts["time_s"]), seconds);
  EXPECT_LE(std::stoll(facts["time_s"]),
            seconds + std::chrono::duration_cast<std::chrono::seconds>(real).count() + 1);
  // The library's sleep was not cut short; that it was real, not virtual, shows in the count
  // and the virtual time above.
  EXPECT_GE(std::stoll(facts["library_sleep_ms"]), 50);
  EXPECT_EQ(facts["absolute_timer"], "fired");
}

TEST(VirtualClockPreload, ATimeFileThatCannotBeMappedStopsTheProgramAtOnce) {
  // Never a silent fall back to the real clock, where a test would wait its 45 s for real.
  SharedVirtualClock clock;
  ChildSetup setup;
  setup.argv = {ORVANE_VIRTUAL_CLOCK_PROBE_PATH};
  setup.environment = PreloadEnvironment(&clock);
  setup.environment[VirtualTimeVariable] = (clock.file().parent_path() / "missing").string();
  const ChildRun run = RunChild(setup);
  EXPECT_EQ(run.status, 128 + SIGABRT);
  EXPECT_NE(run.err.find("missing: No such file or directory"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(clock.sleeps(), 0);
}

}  // namespace
}  // namespace orvane::usbtest

// The window's programmer with ORVANE_CAPTURE set: captured as orvane-cli's --capture is, and a
// capture that cannot be made leaves the window working without one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/EmulatorOnFirstUse.h"
#include "capture/Exchanges.h"
#include "link/Codes.h"
#include "tests/capture/CaptureSupport.h"

namespace orvane {
namespace {

using testing::ReadAll;
using testing::TempDir;

// An environment variable set for one test, restored after.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name))
      old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(WindowCaptureTest, OrvaneCaptureRecordsTheWindowsTransfers) {
  struct Case {
    const char* name;
    std::string capture;  // relative to the test's folder; empty: not set
    bool recorded;
  };
  const Case cases[] = {
      {"empty, as when unset", "", false},
      {"a file", "window.pcapng", true},
      {"in a folder that is not there", "missing/window.pcapng", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const ScopedEnvironment emulator("ORVANE_EMULATOR", (dir / "cartridge").string());
    const std::string path = c.capture.empty() ? "" : (dir / c.capture).string();
    const ScopedEnvironment capture("ORVANE_CAPTURE", path);
    VirtualClock clock;
    ::testing::internal::CaptureStderr();
    std::unique_ptr<Transport> transport = MakeWindowTransport(clock);
    const auto run = testing::RunCommand({"detect", RunDetect}, *transport, clock, dir);
    transport.reset();
    const std::string errors = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(run.result, CommandResult::Done) << c.name;
    EXPECT_EQ(std::filesystem::exists(path), c.recorded) << c.name;
    if (c.recorded) {
      EXPECT_EQ(errors, "") << c.name;
      const CaptureExchanges exchanges = ExchangesFromCapture(ReadAll(path));
      ASSERT_EQ(exchanges.exchanges.size(), 8u) << c.name;
      EXPECT_THAT(exchanges.exchanges[0].data, ::testing::ElementsAre(cmdEchoLoad)) << c.name;
    } else if (!path.empty()) {
      EXPECT_THAT(errors, ::testing::HasSubstr("orvane: ORVANE_CAPTURE: cannot create '" + path))
          << c.name;
    }
  }
}

}  // namespace
}  // namespace orvane

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cli/TerminalConsole.h"
#include "platform/Clock.h"
#include "tests/support/Fixture.h"

namespace orvane {
namespace {

// The progress line takes its count and total from the command's report, as the command keeps
// them, never from the words of the status text.
TEST(TerminalCountTest, TheProgressLineShowsTheReportsCount) {
  struct Case {
    const char* status;
    std::int64_t bytes;
    std::int64_t total;
    const char* shown;
  };
  const Case cases[] = {
      {"6144 bytes", 6144, 8192, "6144 of 8192 bytes"},
      {"0 bytes", 4096, 8388608, "4096 of 8388608 bytes"},  // the text lags: the report counts
      {"busy", 2048, 0, "2048 bytes"},                      // no total known yet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    testing::ScratchFile progress;
    VirtualClock clock;
    TerminalConsole console({}, nullptr, progress.file(), clock);
    CommandReport report;
    report.total = c.total;
    console.BeginCommand(report);
    report.bytes = c.bytes;
    console.SetStatusText(c.status);
    EXPECT_THAT(progress.text(), ::testing::HasSubstr(c.shown));
    EXPECT_THAT(progress.text(), ::testing::Not(::testing::HasSubstr(c.status)))
        << "the status text's own words";
  }
}

}  // namespace
}  // namespace orvane

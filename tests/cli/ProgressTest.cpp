#include <gtest/gtest.h>

#include "cli/Progress.h"

namespace orvane {
namespace {

TEST(ProgressLineTest, SpeedAndTimeLeft) {
  struct Case {
    std::int64_t bytes, total;
    int percent;
    double seconds;
    const char* line;
  };
  const Case cases[] = {
      // Nothing moved yet: no speed to tell.
      {0, 8388608, 0, 0.0, "0 of 8388608 bytes  0%  -- KiB/s  --:-- left"},
      {2048, 8388608, 0, 0.0, "2048 of 8388608 bytes  0%  -- KiB/s  --:-- left"},
      // 1 MiB in 2 s: 512 KiB/s, 7 MiB to go take 14 s.
      {1048576, 8388608, 12, 2.0, "1048576 of 8388608 bytes  12%  512.0 KiB/s  0:14 left"},
      // A crawl: hours left.
      {2048, 8388608, 0, 10.0, "2048 of 8388608 bytes  0%  0.2 KiB/s  11:22:30 left"},
      // A part of a second left still shows as one.
      {8386560, 8388608, 99, 1.0, "8386560 of 8388608 bytes  99%  8190.0 KiB/s  0:01 left"},
      // No total known: the count and the percent only.
      {4096, 0, 50, 1.0, "4096 bytes  50%"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProgressLine(c.bytes, c.total, c.percent, c.seconds), c.line);
}

TEST(EraseProgressLineTest, TimeLeftThenTimeWaited) {
  const struct {
    int percent;
    double seconds, wait;
    const char* line;
  } cases[] = {
      {0, 0.0, 45.0, "Erasing  0%  0:45 left"},
      {0, 1.2, 45.0, "Erasing  0%  0:44 left"},     // a part of a second left shows as one
      {97, 45.0, 45.0, "Erasing  97%  0:00 left"},  // the wait is over, the poll not begun
      {97, 46.9, 45.0, "Erasing  97%  still waiting for the chip: 0:46 elapsed"},
      {97, 345.0, 45.0, "Erasing  97%  still waiting for the chip: 5:45 elapsed"},
      {97, 3725.0, 45.0, "Erasing  97%  still waiting for the chip: 1:02:05 elapsed"},
      {50, 1.0, 2.0, "Erasing  50%  0:01 left"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EraseProgressLine(c.percent, c.seconds, c.wait), c.line);
}

TEST(ClosingNoteTest, DurationAndAverageSpeed) {
  EXPECT_EQ(ClosingNote("read", 8192, 0.25), "read: 8192 bytes in 0.25 s, 32.0 KiB/s");
  EXPECT_EQ(ClosingNote("verify", 8388608, 0.0), "verify: 8388608 bytes in 0.00 s, -- KiB/s");
  EXPECT_EQ(ClosingNote("erase", 0, 46.004), "erase: 46.00 s");
}

}  // namespace
}  // namespace orvane

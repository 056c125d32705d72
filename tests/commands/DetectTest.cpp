/*
 * Runs the detect command against an emulated programmer and cartridge and checks what the console
 * was told. The tests put a title into the ROM or hand a FaultPlan to the fixture's constructor,
 * then call RunDetect on its context and compare the result with the log, titles and events the
 * console recorded. The closing test leaves the command out and pins the byte sequence of
 * TestPattern.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "commands/TestPattern.h"
#include "tests/support/Fixture.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;
using testing::EmulatorFixture;

// Patches a copy of the ROM and loads that back. Only first_bytes.size() bytes change, so a block
// shorter than the title field leaves the end of the old title behind it; the cases below pad with
// blanks where that would matter.
void SetTitleBlock(Cartridge& cartridge, const std::string& first_bytes) {
  std::vector<std::uint8_t> rom(cartridge.rom().begin(), cartridge.rom().end());
  std::memcpy(rom.data() + TitleAddress, first_bytes.data(), first_bytes.size());
  cartridge.LoadRom(rom);
}

TEST(DetectTest, WorkingProgrammerShowsTheTitle) {
  EmulatorFixture f;
  EXPECT_EQ(RunDetect(f.context), CommandResult::Done);
  EXPECT_THAT(f.console.log, ElementsAre("Orvane is present!", ""));
  EXPECT_THAT(f.console.titles, ElementsAre("ORVANE DEMO CART"));
  EXPECT_EQ(f.console.events.front(), "busy");
  EXPECT_EQ(f.console.events.back(), "idle");
  EXPECT_TRUE(f.console.progress.empty());
  EXPECT_TRUE(f.console.status.empty());
}

TEST(DetectTest, TitleRules) {
  struct Case {
    std::string block;
    std::string title;
  };
  // A leading 0xFF gives "Empty" whatever follows. Blanks, NULs and control bytes go from both
  // ends, but a NUL between letters stays. The last block has 30 characters, of which the first 20
  // are the title.
  const Case cases[] = {
      {std::string("\xFF") + "BLANK", "Empty"},
      {std::string("\0\0  HELLO   \x01", 13) + std::string(7, ' '), "HELLO"},
      {std::string(20, ' '), ""},
      {std::string("AB\0CD", 5) + std::string(15, ' '), std::string("AB\0CD", 5)},
      {"TWENTY-CHARS-LONG-XYZ-AND-MORE", "TWENTY-CHARS-LONG-XY"},
  };
  for (const auto& c : cases) {
    EmulatorFixture f;
    SetTitleBlock(*f.cartridge, c.block);
    EXPECT_EQ(RunDetect(f.context), CommandResult::Done);
    EXPECT_THAT(f.console.titles, ElementsAre(c.title));
  }
}

TEST(DetectTest, AnswersThatAreNotTheEchoReadAsNotFound) {
  const char* faults[] = {"echo-corrupt", "timeout@0"};
  for (const char* fault : faults) {
    FaultPlan plan;
    plan.Add(fault);
    EmulatorFixture f(plan);
    EXPECT_EQ(RunDetect(f.context), CommandResult::NotFound) << fault;
    EXPECT_THAT(f.console.log, ElementsAre("Orvane is not found!", "")) << fault;
    EXPECT_TRUE(f.console.titles.empty());
    EXPECT_EQ(f.console.events.back(), "idle");
  }
}

TEST(DetectTest, NoProgrammerOrOneChannelStopsAfterTheLinksLines) {
  const char* faults[] = {"unplug@0", "one-channel"};
  for (const char* fault : faults) {
    FaultPlan plan;
    plan.Add(fault);
    EmulatorFixture f(plan);
    EXPECT_EQ(RunDetect(f.context), CommandResult::NotFound);
    EXPECT_THAT(f.console.log, ElementsAre("Orvane is not found!", ""));
    EXPECT_THAT(f.console.events, ElementsAre("busy", "log:Orvane is not found!", "log:", "idle"));
  }
}

TEST(DetectTest, FailedTitleReadAfterAGoodLoopbackIsAnError) {
  FaultPlan plan;
  plan.Add("short-read@0");
  // The title is the first block read, so index 0 hits it and leaves the loopback before it alone.
  EmulatorFixture f(plan);
  EXPECT_EQ(RunDetect(f.context), CommandResult::Failed);
  ASSERT_EQ(f.console.log.size(), 3u);
  EXPECT_EQ(f.console.log[0], "Orvane is present!");
  EXPECT_THAT(f.console.log[1], ::testing::StartsWith("Error: "));
  EXPECT_EQ(f.console.log[2], "");
}

TEST(TestPatternTest, FixedSequenceWithoutFF) {
  TestPattern pattern;
  // The reference rand() from seed 1 starts 16838, 5758, 10113: modulo 255 these are 8, 148, 168.
  EXPECT_EQ(pattern.NextByte(), 16838 % 255);
  EXPECT_EQ(pattern.NextByte(), 5758 % 255);
  EXPECT_EQ(pattern.NextByte(), 10113 % 255);
  // A remainder modulo 255 lies between 0 and 254, so 0xFF cannot come up.
  for (int i = 0; i < 100000; ++i)
    ASSERT_NE(pattern.NextByte(), 0xFF);
}

}  // namespace
}  // namespace orvane

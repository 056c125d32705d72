#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "commands/CancelRequested.h"
#include "tests/support/Fixture.h"

namespace orvane {
namespace {

using testing::EmulatorFixture;
using testing::TempDir;

// What a command leaves in the report, as the front ends read it: the result, the count, and a
// user's words for how it ended.
struct ReportCase {
  const char* name;
  const char* faults;  // "" for none
  std::function<CommandResult(EmulatorFixture&, const TempDir&)> run;
  CommandResult result;
  std::string error;
  std::int64_t bytes;
  std::int64_t total;
};

void CancelAtPump(EmulatorFixture& f, int at) {
  f.console.on_pump = [at](int pump) {
    if (pump == at)
      CancelRequested = true;
  };
}

// A ROM write of an 8 KiB file, without erasing first.
CommandResult Write(EmulatorFixture& f, const TempDir& dir) {
  testing::WriteAll(dir / "image.bin", testing::Pattern(8192, 4));
  f.console.open_path = (dir / "image.bin").string();
  f.console.auto_erase = false;
  return RunProgram(f.context);
}

CommandResult VerifyTheRom(EmulatorFixture& f, const TempDir& dir) {
  const auto rom = f.cartridge->rom();
  testing::WriteAll(dir / "rom.bin", std::vector<std::uint8_t>(rom.begin(), rom.end()));
  f.console.open_path = (dir / "rom.bin").string();
  return RunVerify(f.context);
}

const ReportCase kCases[] = {
    {"DetectDone", "", [](auto& f, auto&) { return RunDetect(f.context); }, CommandResult::Done, "",
     0, 0},
    {"DetectWithAWrongEcho", "echo-corrupt", [](auto& f, auto&) { return RunDetect(f.context); },
     CommandResult::NotFound, "the programmer did not answer the loopback test", 0, 0},
    {"DumpWithNoFileChosen", "",
     [](auto& f, auto&) {
       f.console.save_path.reset();
       return RunDump(f.context);
     },
     CommandResult::NoFile, "no file was chosen to save the dump in", 0, 0},
    {"EraseCancelledInItsWait", "",
     [](auto& f, auto&) {
       CancelAtPump(f, 3);
       return RunErase(f.context);
     },
     CommandResult::Cancelled,
     "cancelled: the ROM erase did not finish: the ROM's state is unknown", 0, 0},
    {"EraseThatNeverEnds", "erase-stuck", [](auto& f, auto&) { return RunErase(f.context); },
     CommandResult::Failed,
     "the ROM erase did not finish within 345 seconds: the ROM's state is unknown", 0, 0},
    {"WriteDone", "", Write, CommandResult::Done, "", 8388608, 8388608},
    {"WriteCancelled", "",
     [](auto& f, auto& dir) {
       CancelAtPump(f, 3);
       return Write(f, dir);
     },
     CommandResult::Cancelled, "cancelled: the write stopped at 0x001800", 6144, 8388608},
    {"WriteUnplugged", "unplug@3", Write, CommandResult::Failed,
     "the write stopped at 0x001800: writing a ROM block failed: the programmer is gone", 6144,
     8388608},
    {"WriteWithNoFileChosen", "", [](auto& f, auto&) { return RunProgram(f.context); },
     CommandResult::NoFile, "no file was chosen", 0, 0},
    {"VerifyDone", "", VerifyTheRom, CommandResult::Done, "", 8388608, 8388608},
    {"VerifyCancelled", "",
     [](auto& f, auto& dir) {
       CancelAtPump(f, 2);
       return VerifyTheRom(f, dir);
     },
     CommandResult::Cancelled, "cancelled: 4096 of 8388608 bytes compared, no difference found",
     4096, 8388608},
    {"VerifyOfABitFlipped", "flip@5", VerifyTheRom, CommandResult::Mismatch,
     "1 of 8388608 bytes differ, the first at 0x002C00", 8388608, 8388608},
};

class CommandReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(CommandReportTest, SaysHowTheCommandEnded) {
  const ReportCase& c = GetParam();
  FaultPlan plan;
  if (*c.faults) {
    ASSERT_TRUE(plan.Add(c.faults));
  }
  EmulatorFixture f(plan);
  TempDir dir;
  f.console.save_path = (dir / "dump.bin").string();
  // What an earlier command left is gone at the start of the next.
  f.context.report.error = "left over";
  f.context.report.bytes = 99;
  const CommandResult result = c.run(f, dir);
  const CommandReport& report = f.context.report;
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(report.result, c.result);
  EXPECT_EQ(report.error, c.error);
  EXPECT_EQ(report.bytes, c.bytes);
  EXPECT_EQ(report.total, c.total);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandReportTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace orvane

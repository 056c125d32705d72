#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/CancelRequested.h"
#include "tests/support/Fixture.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;
using testing::EmulatorFixture;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::Pattern;
using testing::RomImageOf;
using ::testing::StartsWith;
using testing::TempDir;
using testing::WriteAll;

// Sums of 8 MiB of 0xFF, the erased flash, as sha256sum and zlib.crc32 give them.
constexpr const char* kErasedRomCrc32 = "3de23e27";
constexpr const char* kErasedRomSha256 =
    "9f9b02f5ee6cbef5e018c1ee424095fc21a842ea6968c0d36114b5930dab2ba1";

struct VerifyFixture : ::testing::Test {
  void Choose(const std::vector<std::uint8_t>& bytes, EmulatorFixture& fixture) {
    const auto path = dir / ("image" + std::to_string(files++) + ".bin");
    WriteAll(path, bytes);
    fixture.console.open_path = path.string();
    last = &fixture.context;
  }
  // The log after the last "Verifying...".
  static std::vector<std::string> Closing(const EmulatorFixture& fixture) {
    const auto& log = fixture.console.log;
    const auto verifying = std::find(log.rbegin(), log.rend(), "Verifying...");
    return {verifying.base(), log.end()};
  }
  // The report of the fixture whose file was chosen last.
  const CommandReport& report() const { return last->report; }
  TempDir dir;
  int files = 0;
  const CommandContext* last = nullptr;
};

TEST_F(VerifyFixture, PassesAfterAWriteWithAutoErase) {
  // 3000 bytes: the file repeats every two blocks, 0xFF after each copy; 9 MiB is cut at 8 MiB;
  // an empty file leaves the flash erased.
  for (const std::size_t size : {3000u, 9u * 1024 * 1024, 0u}) {
    EmulatorFixture f;
    const auto file = Pattern(size, 5);
    Choose(file, f);
    ASSERT_EQ(RunProgram(f.context), CommandResult::Done);
    f.console.log.clear();
    f.console.progress.clear();
    EXPECT_EQ(RunVerify(f.context), CommandResult::Done) << size;
    const auto& log = f.console.log;
    ASSERT_EQ(log.size(), 6u) << size;
    EXPECT_EQ(log[0], "Verify file: " + *f.console.open_path);
    EXPECT_EQ(log[1], "Verifying...");
    EXPECT_EQ(log[2], "Verified 8388608 bytes: the ROM matches the file.");
    EXPECT_THAT(log[3], StartsWith("CRC32: "));
    EXPECT_THAT(log[4], StartsWith("SHA-256: "));
    EXPECT_EQ(log[5], "");
    EXPECT_EQ(report().bytes, 8388608);
    EXPECT_EQ(report().total, 8388608);
    EXPECT_FALSE(report().first_difference);
    EXPECT_EQ(f.console.progress.front(), 0);
    EXPECT_EQ(f.console.progress.back(), 100);
    EXPECT_EQ(f.console.progress.size(), 4096u + 2);
    EXPECT_EQ(f.console.colors.back(), VerifyColor);
    EXPECT_EQ(f.console.events.back(), "idle");
    if (size == 0) {
      EXPECT_EQ(log[3], std::string("CRC32: ") + kErasedRomCrc32);
      EXPECT_EQ(log[4], std::string("SHA-256: ") + kErasedRomSha256);
    }
  }
}

TEST_F(VerifyFixture, RomLayoutIsTheWritesBlockByBlockRepetition) {
  // A cartridge holding 3000-byte copies end to end, not on block boundaries, is not what the
  // write lays down: the first difference is where the second copy starts too early.
  const auto file = Pattern(3000, 11);
  std::vector<std::uint8_t> packed(RomSize);
  for (std::size_t i = 0; i < packed.size(); ++i)
    packed[i] = file[i % file.size()];
  EmulatorFixture f;
  f.cartridge->LoadRom(packed);
  Choose(file, f);
  EXPECT_EQ(RunVerify(f.context), CommandResult::Mismatch);
  ASSERT_TRUE(report().first_difference);
  EXPECT_EQ(*report().first_difference, 3000);
  EXPECT_THAT(Closing(f)[0], StartsWith("Verify failed: "));
  EXPECT_THAT(Closing(f)[0], HasSubstr(" of 8388608 bytes differ, the first at 0x000BB8."));

  // The layout the write gives passes.
  EmulatorFixture g;
  g.cartridge->LoadRom(RomImageOf(file));
  Choose(file, g);
  EXPECT_EQ(RunVerify(g.context), CommandResult::Done);
}

TEST_F(VerifyFixture, FindsTheFirstDifferenceAfterAWriteOverAProgrammedRom) {
  // Without erasing, programming only clears bits: the demo ROM and the file mix.
  EmulatorFixture f;
  f.console.auto_erase = false;
  const auto before =
      std::vector<std::uint8_t>(f.cartridge->rom().begin(), f.cartridge->rom().end());
  const auto file = Pattern(RomSize, 42);
  Choose(file, f);
  ASSERT_EQ(RunProgram(f.context), CommandResult::Done);
  std::int64_t first = -1;
  std::int64_t count = 0;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if ((before[i] & file[i]) != file[i]) {
      if (first < 0)
        first = static_cast<std::int64_t>(i);
      ++count;
    }
  }
  ASSERT_GT(count, 0);
  EXPECT_EQ(RunVerify(f.context), CommandResult::Mismatch);
  EXPECT_EQ(report().first_difference, first);
  EXPECT_EQ(report().differing, count);
  char address[16];
  std::snprintf(address, sizeof address, "0x%06X", static_cast<unsigned>(first));
  EXPECT_EQ(Closing(f)[0], "Verify failed: " + std::to_string(count) +
                               " of 8388608 bytes differ, the first at " + address + ".");
  // The sums are of what the cartridge holds.
  EXPECT_EQ(report().sums->bytes, 8388608);
  EXPECT_THAT(Closing(f), ElementsAre(Closing(f)[0], "CRC32: " + report().sums->crc32,
                                      "SHA-256: " + report().sums->sha256, ""));
}

TEST_F(VerifyFixture, BitFlippedInTransitIsADifference) {
  // flip@5: the sixth block read has one bit changed in its middle byte.
  struct Case {
    Memory memory;
    std::size_t size;
    const char* fault;
    const char* closing;
  };
  const Case cases[] = {
      {Memory::Rom, RomSize, "flip@5",
       "Verify failed: 1 of 8388608 bytes differ, the first at 0x002C00."},
      {Memory::Sram, 8192, "flip@1",
       "Verify failed: 1 of 8192 bytes differ, the first at 0x000C00."},
  };
  for (const auto& c : cases) {
    FaultPlan plan;
    plan.Add(c.fault);
    EmulatorFixture f(plan);
    f.console.operation_type = c.memory;
    std::vector<std::uint8_t> file(f.cartridge->rom().begin(),
                                   f.cartridge->rom().begin() + static_cast<long>(c.size));
    if (c.memory == Memory::Sram)
      f.cartridge->WriteSram(0, file);
    Choose(file, f);
    EXPECT_EQ(RunVerify(f.context), CommandResult::Mismatch) << c.fault;
    EXPECT_EQ(Closing(f)[0], c.closing);
  }
}

TEST_F(VerifyFixture, SramComparesOnlyTheFilesBytes) {
  EmulatorFixture f;
  f.console.operation_type = Memory::Sram;
  f.console.auto_erase = false;
  const auto file = Pattern(3000, 8);
  Choose(file, f);
  ASSERT_EQ(RunProgram(f.context), CommandResult::Done);
  // Past the file's end the last block is not the file's: a change there is no difference.
  const std::uint8_t other[] = {0x5A};
  f.cartridge->WriteSram(3000, other);
  f.console.log.clear();
  f.console.progress.clear();
  EXPECT_EQ(RunVerify(f.context), CommandResult::Done);
  EXPECT_EQ(Closing(f)[0], "Verified 3000 bytes: the SRAM matches the file.");
  EXPECT_EQ(f.console.progress, (std::vector<int>{0, 0, 68, 100}));
  // The sums are the file's own, as sha256sum would give them for it.
  Checksum expected;
  expected.Update(file);
  EXPECT_EQ(report().sums->sha256, expected.Values().sha256);
  EXPECT_EQ(report().sums->crc32, expected.Values().crc32);

  // The file's last byte is.
  f.cartridge->WriteSram(2999, other);
  f.console.log.clear();
  EXPECT_EQ(RunVerify(f.context), CommandResult::Mismatch);
  EXPECT_EQ(Closing(f)[0], "Verify failed: 1 of 3000 bytes differ, the first at 0x000BB7.");

  // An empty file: nothing to compare, nothing read.
  EmulatorFixture g;
  g.console.operation_type = Memory::Sram;
  Choose({}, g);
  EXPECT_EQ(RunVerify(g.context), CommandResult::Done);
  EXPECT_EQ(Closing(g)[0], "Verified 0 bytes: the SRAM matches the file.");
  EXPECT_EQ(g.console.pumps, 0);
}

TEST_F(VerifyFixture, CancelStopsWithoutAVerdictUnlessADifferenceWasSeen) {
  EmulatorFixture f;
  std::vector<std::uint8_t> file(f.cartridge->rom().begin(), f.cartridge->rom().end());
  Choose(file, f);
  f.console.on_pump = [](int pump) {
    if (pump == 2)
      CancelRequested = true;
  };
  EXPECT_EQ(RunVerify(f.context), CommandResult::Cancelled);
  // The pass whose pump saw the cancel still reads its block.
  EXPECT_THAT(Closing(f), ElementsAre("Verify cancelled after 4096 bytes.", ""));
  EXPECT_FALSE(report().sums);
  EXPECT_EQ(f.console.events.back(), "idle");

  // A difference before the cancel is a verdict: the cartridge does not hold the file.
  EmulatorFixture g;
  file[10] ^= 1;
  Choose(file, g);
  g.console.on_pump = [](int) { CancelRequested = true; };
  EXPECT_EQ(RunVerify(g.context), CommandResult::Mismatch);
  EXPECT_EQ(Closing(g)[0], "Verify failed: 1 of 2048 bytes differ, the first at 0x00000A.");
}

TEST_F(VerifyFixture, TransferErrorIsAnErrorNeverAVerdict) {
  // Block transfers count from the first of the run: a verify's first read is transfer 0.
  const struct {
    std::vector<const char*> faults;
    std::size_t lines_before_error;  // the retry or wait lines
  } cases[] = {
      {{"unplug@3"}, 2},
      {{"timeout@3"}, 3},
      {{"short-read@3", "short-read@4", "short-read@5", "short-read@6"}, 3},
  };
  for (const auto& c : cases) {
    const char* fault = c.faults.front();
    FaultPlan plan;
    for (const char* each : c.faults)
      plan.Add(each);
    EmulatorFixture f(plan);
    // A file that differs from the cartridge at once must not turn the error into a mismatch.
    std::vector<std::uint8_t> file(RomSize, 0x00);
    Choose(file, f);
    EXPECT_EQ(RunVerify(f.context), CommandResult::Failed) << fault;
    auto closing = Closing(f);
    ASSERT_EQ(closing.size(), c.lines_before_error + 2) << fault;
    closing.erase(closing.begin(), closing.begin() + static_cast<long>(c.lines_before_error));
    EXPECT_THAT(closing[0], StartsWith("Error: reading a ROM block failed: "));
    EXPECT_THAT(closing[0], EndsWith(", after 6144 bytes")) << fault;
    EXPECT_EQ("Error: " + report().error, closing[0]);
    EXPECT_EQ(report().result, CommandResult::Failed);
    EXPECT_FALSE(report().sums);
    EXPECT_EQ(closing[1], "");
    for (const auto& line : f.console.log) {
      EXPECT_THAT(line, Not(StartsWith("Verified"))) << fault;
      EXPECT_THAT(line, Not(StartsWith("Verify failed"))) << fault;
      EXPECT_THAT(line, Not(StartsWith("CRC32"))) << fault;
    }
    EXPECT_EQ(f.console.status.back(), "");
    EXPECT_EQ(f.console.events.back(), "idle");
  }
}

TEST_F(VerifyFixture, NoFileUnreadableFileAndNoProgrammer) {
  EmulatorFixture f;
  EXPECT_EQ(RunVerify(f.context), CommandResult::NoFile);
  EXPECT_TRUE(f.console.log.empty());
  EXPECT_THAT(f.console.events, ElementsAre("busy", "idle"));

  EmulatorFixture g;
  g.console.open_path = (dir / "missing.bin").string();
  EXPECT_EQ(RunVerify(g.context), CommandResult::Failed);
  ASSERT_EQ(g.console.log.size(), 3u);
  EXPECT_THAT(g.console.log[1], StartsWith("Error: cannot read the file: "));
  EXPECT_EQ(g.console.log[2], "");

  FaultPlan gone;
  gone.Add("unplug@0");
  EmulatorFixture h(gone);
  Choose(Pattern(10, 1), h);
  EXPECT_EQ(RunVerify(h.context), CommandResult::NotFound);
  EXPECT_THAT(h.console.log,
              ElementsAre("Verify file: " + *h.console.open_path, "Orvane is not found!", "", ""));
}

}  // namespace
}  // namespace orvane

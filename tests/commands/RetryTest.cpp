// Block transfers that fail and are tried again, and a programmer that goes away mid-command
// and comes back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "commands/BlockLoop.h"
#include "commands/CancelRequested.h"
#include "tests/support/Fixture.h"
#include "tests/support/HookedTransport.h"

namespace orvane {
namespace {

using ::testing::Contains;
using ::testing::ElementsAreArray;
using testing::EmulatorFixture;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::Pattern;
using testing::PlanOf;
using testing::ReadAll;
using testing::RomImageOf;
using ::testing::StartsWith;
using testing::TempDir;
using testing::WriteAll;

std::vector<std::string> LinesStarting(const std::vector<std::string>& log, const char* prefix) {
  std::vector<std::string> lines;
  std::copy_if(log.begin(), log.end(), std::back_inserter(lines),
               [&](const std::string& line) { return line.starts_with(prefix); });
  return lines;
}

std::vector<std::uint8_t> Prefix(std::span<const std::uint8_t> bytes, std::size_t size) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)};
}

constexpr const char kTimedOut[] =
    "reading a ROM block failed: the programmer did not answer within 5 s";
constexpr char kWaiting[] = "The programmer is gone: waiting up to 30 s for it to come back.";
constexpr const char kCutShort[] =
    "reading a ROM block failed: the programmer's answer was cut short";

TEST(RetryTest, AReadRetriedAfterAFailedTransferEndsWithTheWholeDump) {
  // Block transfers count the title read first: transfer 2 is the block at 0x000800.
  const struct {
    std::vector<std::string> faults;
    std::vector<std::string> retries;
  } cases[] = {
      {{"timeout-once@2"}, {std::string("Retrying the block at 0x000800 (1 of 3): ") + kTimedOut}},
      {{"short-read@2"}, {std::string("Retrying the block at 0x000800 (1 of 3): ") + kCutShort}},
      {{"short-read@3", "timeout-once@4", "short-read@5"},
       {std::string("Retrying the block at 0x001000 (1 of 3): ") + kCutShort,
        std::string("Retrying the block at 0x001000 (2 of 3): ") + kTimedOut,
        std::string("Retrying the block at 0x001000 (3 of 3): ") + kCutShort}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.faults.begin());
    TempDir dir;
    EmulatorFixture f(PlanOf(c.faults));
    f.console.save_path = (dir / "dump.bin").string();
    EXPECT_EQ(RunDump(f.context), CommandResult::Done);
    EXPECT_EQ(ReadAll(dir / "dump.bin"), Prefix(f.cartridge->rom(), 8192));
    EXPECT_THAT(LinesStarting(f.console.log, "Retrying"), ElementsAreArray(c.retries));
    EXPECT_THAT(f.console.log, Contains("Read size 8192 is done."));
    EXPECT_EQ(f.context.report.bytes, 8192);
    ASSERT_TRUE(f.context.report.sums);
    // The status counts each block once, however often it was tried.
    EXPECT_THAT(f.console.status,
                ElementsAreArray({"0 bytes", "2048 bytes", "4096 bytes", "6144 bytes", ""}));
  }
}

TEST(RetryTest, RetriesThatRunOutFailAsTheFirstFailureSays) {
  EmulatorFixture f(PlanOf({"timeout@3"}));
  TempDir dir;
  f.console.save_path = (dir / "dump.bin").string();
  EXPECT_EQ(RunDump(f.context), CommandResult::Failed);
  const auto retries = LinesStarting(f.console.log, "Retrying the block at 0x001000 (");
  ASSERT_EQ(retries.size(), 3u);
  EXPECT_THAT(retries.back(), StartsWith("Retrying the block at 0x001000 (3 of 3): setting"));
  EXPECT_EQ(f.context.report.error.substr(0, std::strlen(kTimedOut)), kTimedOut);
  EXPECT_THAT(LinesStarting(f.console.log, "Error: "),
              ElementsAreArray({std::string("Error: ") + kTimedOut + ", after 4096 bytes"}));
  EXPECT_EQ(f.context.report.bytes, 4096);
}

TEST(RetryTest, AProgrammerNotFoundOnceTheRetriesAreSpentIsWaitedFor) {
  // Silent from the fourth block transfer on, and not found again after the first open.
  VirtualClock clock;
  auto cartridge = std::make_shared<Cartridge>();
  auto hooked = std::make_unique<testing::HookedTransport>(cartridge, clock, PlanOf({"timeout@3"}));
  hooked->on_open = [](int n) -> std::optional<OpenResult> {
    if (n == 1)
      return std::nullopt;
    return OpenResult{};
  };
  const testing::HookedTransport& transport = *hooked;
  ProgrammerLink link(std::move(hooked));
  testing::RecordingConsole console;
  CommandContext context{link, console, clock};
  TempDir dir;
  console.save_path = (dir / "dump.bin").string();
  EXPECT_EQ(RunDump(context), CommandResult::Failed);
  EXPECT_EQ(LinesStarting(console.log, "Retrying the block at 0x001000").size(), 3u);
  EXPECT_THAT(console.log, Contains(kWaiting));
  EXPECT_THAT(console.log, Contains("The programmer did not come back within 30 s."));
  EXPECT_THAT(LinesStarting(console.log, "Error: "),
              ElementsAreArray({std::string("Error: ") + kTimedOut + ", after 4096 bytes"}));
  // The open after the retries, then one a second for 30 s.
  EXPECT_EQ(transport.opens, 1 + 1 + 30);
}

TEST(RetryTest, VerifyAndWriteAreRetriedToo) {
  TempDir dir;
  const auto image = Pattern(16384, 9);
  WriteAll(dir / "image.bin", image);
  // The ROM write's block transfer 7 (after 5 erase polls) times out once; its block had
  // reached the chip, and is programmed again.
  EmulatorFixture w(PlanOf({"timeout-once@7"}));
  w.console.open_path = (dir / "image.bin").string();
  EXPECT_EQ(RunProgram(w.context), CommandResult::Done);
  EXPECT_TRUE(
      std::equal(w.cartridge->rom().begin(), w.cartridge->rom().end(), RomImageOf(image).begin()));
  EXPECT_EQ(w.transport->model().counters().rom_blocks_programmed, RomSize / BlockSize + 1);
  EXPECT_THAT(LinesStarting(w.console.log, "Retrying"),
              ElementsAreArray({"Retrying the block at 0x001000 (1 of 3): writing a ROM block "
                                "failed: the programmer did not answer within 5 s"}));

  EmulatorFixture v(PlanOf({"short-read@1"}));
  v.cartridge->LoadRom(RomImageOf(image));
  v.console.open_path = (dir / "image.bin").string();
  EXPECT_EQ(RunVerify(v.context), CommandResult::Done);
  EXPECT_EQ(LinesStarting(v.console.log, "Retrying the block at 0x000800 (1 of 3)").size(), 1u);
  EXPECT_EQ(v.context.report.differing, 0);
  EXPECT_EQ(v.context.report.bytes, static_cast<std::int64_t>(RomSize));
}

// Passes the emulated programmer through, but programs block write `at` (1-based) only in its
// first `kept` bytes (the rest left as the flash was) and then reports a timeout.
class PartialProgram final : public Transport {
 public:
  PartialProgram(std::shared_ptr<Cartridge> cartridge, Clock& clock, int at, std::size_t kept)
      : inner_(std::move(cartridge), clock), at_(at), kept_(kept) {}
  OpenResult Open() override { return inner_.Open(); }
  TransferResult Write(std::span<const std::uint8_t> bytes) override {
    if (bytes.size() != BlockSize || ++blocks_ != at_)
      return inner_.Write(bytes);
    std::vector<std::uint8_t> part(bytes.begin(), bytes.end());
    std::fill(part.begin() + static_cast<std::ptrdiff_t>(kept_), part.end(), 0xFF);
    inner_.Write(part);
    return {TransferStatus::Timeout, 0, {}};
  }
  TransferResult Read(std::span<std::uint8_t> bytes) override { return inner_.Read(bytes); }

 private:
  EmulatorTransport inner_;
  int at_;
  std::size_t kept_;
  int blocks_ = 0;
};

TEST(RetryTest, AFlashBlockProgrammedInPartAndRetriedEndsAsTheFile) {
  TempDir dir;
  const auto image = Pattern(8192, 4);
  WriteAll(dir / "image.bin", image);
  for (const std::size_t kept : {std::size_t{0}, std::size_t{1}, BlockSize / 2, BlockSize - 1}) {
    SCOPED_TRACE(kept);
    VirtualClock clock;
    auto cartridge = std::make_shared<Cartridge>();
    ProgrammerLink link(std::make_unique<PartialProgram>(cartridge, clock, 3, kept));
    testing::RecordingConsole console;
    CommandContext context{link, console, clock};
    console.open_path = (dir / "image.bin").string();
    EXPECT_EQ(RunProgram(context), CommandResult::Done);
    EXPECT_TRUE(
        std::equal(cartridge->rom().begin(), cartridge->rom().end(), RomImageOf(image).begin()));
    EXPECT_EQ(LinesStarting(console.log, "Retrying the block at 0x001000 (1 of 3)").size(), 1u);
  }
}

struct ResumeFixture : ::testing::Test {
  TempDir dir;
  const std::vector<std::uint8_t> image = Pattern(16384, 6);
  void ChooseImage(EmulatorFixture& f) {
    WriteAll(dir / "image.bin", image);
    f.console.open_path = (dir / "image.bin").string();
  }
};

TEST_F(ResumeFixture, AReadResumesWhereTheProgrammerWentAway) {
  // Gone after the title and 2 blocks, back 12 s later.
  EmulatorFixture f(PlanOf({"replug@3:12"}));
  f.console.save_path = (dir / "dump.bin").string();
  EXPECT_EQ(RunDump(f.context), CommandResult::Done);
  EXPECT_EQ(ReadAll(dir / "dump.bin"), Prefix(f.cartridge->rom(), 8192));
  const auto& log = f.console.log;
  const auto wait = std::find(log.begin(), log.end(), kWaiting);
  ASSERT_NE(wait, log.end());
  EXPECT_EQ(*(wait + 1), "The programmer is back: resuming at 0x001000.");
  // Back on the first look after 12 s; the title was read again.
  EXPECT_GE(f.clock.Now(), std::chrono::seconds(12));
  EXPECT_LT(f.clock.Now(), std::chrono::seconds(14));
  EXPECT_EQ(f.console.titles.size(), 2u);
  EXPECT_EQ(f.context.report.bytes, 8192);
  EXPECT_TRUE(f.context.report.sums);
}

TEST_F(ResumeFixture, AWriteResumesOnlyOverWhatReadsBackAsWritten) {
  // After the 5 erase polls and 5 blocks.
  EmulatorFixture f(PlanOf({"replug@10:3"}));
  ChooseImage(f);
  EXPECT_EQ(RunProgram(f.context), CommandResult::Done);
  EXPECT_TRUE(
      std::equal(f.cartridge->rom().begin(), f.cartridge->rom().end(), RomImageOf(image).begin()));
  EXPECT_THAT(f.console.log, Contains("The programmer is back: resuming at 0x002800."));
  EXPECT_EQ(f.transport->model().counters().rom_blocks_programmed, RomSize / BlockSize);

  // A block written before the unplug that no longer holds what was written: nothing more.
  EmulatorFixture g(PlanOf({"replug@10:3"}));
  ChooseImage(g);
  bool changed = false;
  g.console.on_pump = [&](int) {
    if (changed || g.console.log.back() != kWaiting)
      return;
    std::vector<std::uint8_t> rom(g.cartridge->rom().begin(), g.cartridge->rom().end());
    rom[0x1234] = static_cast<std::uint8_t>(~rom[0x1234]);
    g.cartridge->LoadRom(rom);
    changed = true;
  };
  EXPECT_EQ(RunProgram(g.context), CommandResult::Failed);
  EXPECT_THAT(g.console.log, Contains("The cartridge no longer holds what was written at "
                                      "0x001000: nothing more is written."));
  EXPECT_EQ(g.transport->model().counters().rom_blocks_programmed, 5u);
  EXPECT_THAT(LinesStarting(g.console.log, "Error: "),
              ElementsAreArray({"Error: writing a ROM block failed: the programmer is gone, "
                                "after 10240 bytes"}));
}

TEST_F(ResumeFixture, AVerifyResumesOnlyOverBlocksThatReadAsTheyDid) {
  const struct {
    bool change;  // a block compared before the unplug reads otherwise after it
    CommandResult result;
    const char* line;
  } cases[] = {
      {false, CommandResult::Done, "The programmer is back: resuming at 0x002800."},
      {true, CommandResult::Failed,
       "The cartridge no longer reads as it did at 0x001000: nothing more is compared."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    EmulatorFixture f(PlanOf({"replug@5:3"}));
    f.cartridge->LoadRom(RomImageOf(image));
    ChooseImage(f);
    bool changed = false;
    f.console.on_pump = [&](int) {
      if (!c.change || changed || f.console.log.back() != kWaiting)
        return;
      std::vector<std::uint8_t> rom(f.cartridge->rom().begin(), f.cartridge->rom().end());
      rom[0x1234] = static_cast<std::uint8_t>(~rom[0x1234]);
      f.cartridge->LoadRom(rom);
      changed = true;
    };
    EXPECT_EQ(RunVerify(f.context), c.result);
    EXPECT_THAT(f.console.log, Contains(c.line));
    if (c.result == CommandResult::Done) {
      EXPECT_THAT(f.console.log, Contains("Verified 8388608 bytes: the ROM matches the file."));
    } else {
      EXPECT_THAT(LinesStarting(f.console.log, "Verif"), Not(Contains(StartsWith("Verified"))));
    }
  }
}

TEST_F(ResumeFixture, AnotherCartridgeOrNoneFailsTheCommand) {
  const struct {
    const char* fault;
    bool swap;  // another cartridge comes back
    const char* line;
  } cases[] = {
      {"replug@3:5", true,
       "The programmer came back with another cartridge: \"OTHER\", not "
       "\"ORVANE DEMO CART\"."},
      {"unplug@3", false, "The programmer did not come back within 30 s."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    EmulatorFixture f(PlanOf({c.fault}));
    f.console.save_path = (dir / "dump.bin").string();
    bool swapped = false;
    if (c.swap) {
      f.console.on_pump = [&](int) {
        if (f.console.log.back() != kWaiting || swapped)
          return;
        swapped = true;
        std::vector<std::uint8_t> rom(f.cartridge->rom().begin(), f.cartridge->rom().end());
        std::memcpy(rom.data() + TitleAddress, "OTHER               ", TitleLength);
        f.cartridge->LoadRom(rom);
      };
    }
    EXPECT_EQ(RunDump(f.context), CommandResult::Failed);
    const auto& log = f.console.log;
    const auto wait = std::find(log.begin(), log.end(), kWaiting);
    ASSERT_NE(wait, log.end());
    EXPECT_EQ(*(wait + 1), c.line);
    EXPECT_THAT(*(wait + 2), StartsWith("Error: "));
    EXPECT_THAT(*(wait + 2), HasSubstr("the programmer is gone, after 4096 bytes"));
    EXPECT_EQ(ReadAll(dir / "dump.bin.partial"), Prefix(f.cartridge->rom(), 4096));
    EXPECT_EQ(f.context.report.bytes, 4096);
    if (!c.swap) {
      EXPECT_GE(f.clock.Now(), ReplugWait);
    }
  }
}

TEST_F(ResumeFixture, CancelStopsTheWait) {
  EmulatorFixture f(PlanOf({"unplug@3"}));
  f.console.save_path = (dir / "dump.bin").string();
  int waited = 0;
  f.console.on_pump = [&](int) {
    if (f.console.log.back() == kWaiting && ++waited == 20)
      CancelRequested = true;
  };
  EXPECT_EQ(RunDump(f.context), CommandResult::Cancelled);
  EXPECT_LT(f.clock.Now(), std::chrono::seconds(3));
  EXPECT_EQ(ReadAll(dir / "dump.bin"), Prefix(f.cartridge->rom(), 4096));
  EXPECT_THAT(f.console.log, Not(Contains("The programmer did not come back within 30 s.")));
}

struct ResumeReadFixture : ::testing::Test {
  ResumeReadFixture() {
    // The dump a read without a fault makes, and its sums.
    EmulatorFixture clean_run;
    clean_run.console.dump_size_text = "16384";
    clean_run.console.save_path = (dir / "clean.bin").string();
    EXPECT_EQ(RunDump(clean_run.context), CommandResult::Done);
    clean = ReadAll(dir / "clean.bin");
    clean_sums = *clean_run.context.report.sums;
  }
  TempDir dir;
  std::vector<std::uint8_t> clean;
  ChecksumValues clean_sums;
};

TEST_F(ResumeReadFixture, ADumpCutShortEndsAsACleanDump) {
  const struct {
    const char* name;        // the file the cut dump is in
    const char* given;       // what --resume names
    std::size_t cut;         // the bytes the cut dump holds
    const char* resumed_at;  // the log's line
  } cases[] = {
      {"dump.bin", "dump.bin", 4096, " at 0x001000: 4096 bytes kept, the last block matches."},
      {"dump.bin", "dump.bin", 5000, " at 0x001000: 4096 bytes kept, the last block matches."},
      {"dump.bin", "dump.bin", 16384, " at 0x004000: 16384 bytes kept, the last block matches."},
      {"dump.bin.partial", "dump.bin", 6144,
       " at 0x001800: 6144 bytes kept, the last block matches."},
      {"dump.bin.partial", "dump.bin.partial", 2048,
       " at 0x000800: 2048 bytes kept, the last block matches."},
      {"dump.bin", "dump.bin", 100, ": no whole block to keep, reading from 0x000000."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.given) + " " + std::to_string(c.cut));
    TempDir folder;
    WriteAll(folder / c.name, Prefix(clean, c.cut));
    EmulatorFixture f;
    f.console.dump_size_text = "16384";
    f.console.resume_path = (folder / c.given).string();
    EXPECT_EQ(RunDump(f.context), CommandResult::Done);
    EXPECT_EQ(ReadAll(folder / "dump.bin"), clean);
    ASSERT_TRUE(f.context.report.sums);
    EXPECT_EQ(f.context.report.sums->sha256, clean_sums.sha256);
    EXPECT_EQ(f.context.report.sums->crc32, clean_sums.crc32);
    EXPECT_FALSE(std::filesystem::exists(folder / "dump.bin.partial"));
    EXPECT_THAT(f.console.log, Contains("Resuming " + (folder / c.name).string() + c.resumed_at));
    // The loop starts where the kept blocks end: nothing before them is read again.
    const std::size_t kept = c.cut / BlockSize * BlockSize;
    EXPECT_THAT(f.console.proposed_names, ::testing::IsEmpty());
    EXPECT_EQ(f.context.report.bytes, 16384);
    EXPECT_EQ(f.console.status.front(), kept < 16384 ? std::to_string(kept) + " bytes" : "");
  }
}

TEST_F(ResumeReadFixture, AFileOfAnotherCartridgeIsRefusedAndKept) {
  auto other = Prefix(clean, 6144);
  other[5000] ^= 0x40;  // in the block before the resume point
  WriteAll(dir / "other.bin", other);
  EmulatorFixture f;
  f.console.dump_size_text = "16384";
  f.console.resume_path = (dir / "other.bin").string();
  EXPECT_EQ(RunDump(f.context), CommandResult::Failed);
  EXPECT_EQ(ReadAll(dir / "other.bin"), other);
  EXPECT_THAT(LinesStarting(f.console.log, "Error: "),
              ElementsAreArray({"Error: " + (dir / "other.bin").string() +
                                " is not this cartridge's dump: its block at 0x001000 differs "
                                "from the cartridge"}));
  EXPECT_FALSE(f.context.report.sums);
  EXPECT_FALSE(std::filesystem::exists(dir / "other.bin.partial"));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
    ++files;
  EXPECT_EQ(files, 2u);  // clean.bin and other.bin: no temporary file left

  // Nothing to resume from.
  EmulatorFixture g;
  g.console.resume_path = (dir / "missing.bin").string();
  EXPECT_EQ(RunDump(g.context), CommandResult::Failed);
  EXPECT_THAT(LinesStarting(g.console.log, "Error: "), ::testing::SizeIs(1));
}

TEST_F(ResumeReadFixture, AFailedResumeKeepsAllItHasInThePartial) {
  WriteAll(dir / "dump.bin.partial", Prefix(clean, 4096));
  // After the title, the block checked and two more blocks.
  EmulatorFixture f(PlanOf({"unplug@4"}));
  f.console.dump_size_text = "16384";
  f.console.resume_path = (dir / "dump.bin").string();
  EXPECT_EQ(RunDump(f.context), CommandResult::Failed);
  EXPECT_EQ(ReadAll(dir / "dump.bin.partial"), Prefix(clean, 8192));
  EXPECT_FALSE(std::filesystem::exists(dir / "dump.bin"));
  EmulatorFixture g;
  g.console.dump_size_text = "16384";
  g.console.resume_path = (dir / "dump.bin").string();
  EXPECT_EQ(RunDump(g.context), CommandResult::Done);
  EXPECT_EQ(ReadAll(dir / "dump.bin"), clean);
}

}  // namespace
}  // namespace orvane

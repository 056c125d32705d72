#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "commands/VotedRead.h"
#include "tests/support/Fixture.h"

namespace orvane {

void PrintTo(const AddressRange& range, std::ostream* out) {
  *out << RangeText(range);
}

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing::EmulatorFixture;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::PlanOf;
using testing::ReadAll;
using testing::RecordingConsole;
using ::testing::StartsWith;
using testing::TempDir;
using testing::WriteAll;

// ---- The rule that decides a byte ----

TEST(DecideByteTest, ThreeAgreeingReadsAndAtMostOneOtherDecide) {
  struct Case {
    std::vector<std::uint8_t> reads;
    std::uint8_t value;
    bool decided;
  };
  const Case cases[] = {
      {{7, 7, 7}, 7, true},
      {{7, 9, 7, 7}, 7, true},     // one glitch, outvoted at the fourth read
      {{9, 7, 7, 7}, 7, true},     // the first read was the glitch
      {{7, 9, 9, 9, 9}, 9, true},  // four of five
      {{7, 7, 7, 7, 7}, 7, true},
      {{7, 9}, 7, false},            // two that differ: the first, undecided
      {{7, 9, 7}, 7, false},         // two of three is no majority of three
      {{7, 9, 7, 9, 7}, 7, false},   // a bare three of five: the bit keeps changing
      {{7, 9, 11, 7, 7}, 7, false},  // two reads differ from the three
      {{1, 2, 3, 4, 5}, 1, false},
      {{9, 7, 7, 9, 9}, 9, false},  // the most read wins the value, not the decision
  };
  for (const Case& c : cases) {
    const ByteVote vote = DecideByte(c.reads);
    EXPECT_EQ(vote.value, c.value) << ::testing::PrintToString(c.reads);
    EXPECT_EQ(vote.decided, c.decided) << ::testing::PrintToString(c.reads);
  }
}

// ---- Ranges and their lines ----

TEST(VoteRangesTest, AdjacentRangesMergeAndOthersStayApart) {
  std::vector<AddressRange> ranges;
  AddRange(ranges, 10, 11);
  AddRange(ranges, 11, 12);
  AddRange(ranges, 14, 15);
  AddRange(ranges, 15, 20);
  EXPECT_THAT(ranges, ElementsAre(AddressRange{10, 12}, AddressRange{14, 20}));

  std::vector<BlockRecord> blocks(6);
  for (const std::size_t voted : {1u, 2u, 4u})
    blocks[voted].voted = true;
  EXPECT_THAT(VotedRanges(blocks),
              ElementsAre(AddressRange{0x800, 0x1800}, AddressRange{0x2000, 0x2800}));
  EXPECT_EQ(RangeText({0x800, 0x1800}), "0x000800-0x0017FF");
}

// Ten lines of each kind at most, the rest counted; the doubtful line counts the bytes.
TEST(VoteRangesTest, TheLogShowsTenRangesOfEachAndCountsTheRest) {
  struct Case {
    std::size_t voted_blocks;  // every other block voted: none merge
    std::size_t unstable;      // every other byte of the first block
    std::vector<std::string> tail;
  };
  const Case cases[] = {
      {10, 0, {"Voted: 0x009000-0x0097FF"}},
      {11, 0, {"Voted: 0x009000-0x0097FF", "... and 1 more ranges"}},
      {17,
       1,
       {"Voted: 0x009000-0x0097FF", "... and 7 more ranges", "Unstable: 0x000000-0x000000",
        "Doubtful: 1 byte had no majority of 5 reads."}},
      {1,
       13,
       {"Unstable: 0x000012-0x000012", "... and 3 more ranges",
        "Doubtful: 13 bytes had no majority of 5 reads."}},
  };
  for (const Case& c : cases) {
    CommandReport report;
    report.blocks.resize(c.voted_blocks * 2);
    for (std::size_t i = 0; i < c.voted_blocks; ++i)
      report.blocks[i * 2].voted = true;
    for (std::size_t i = 0; i < c.unstable; ++i)
      AddRange(report.unstable, static_cast<std::int64_t>(i * 2),
               static_cast<std::int64_t>(i * 2 + 1));
    RecordingConsole console;
    LogVotes(console, report);
    const auto count = [&](const char* prefix) {
      return std::count_if(console.log.begin(), console.log.end(),
                           [prefix](const std::string& line) { return line.starts_with(prefix); });
    };
    EXPECT_EQ(count("Voted: "), static_cast<long>(std::min<std::size_t>(c.voted_blocks, 10)));
    EXPECT_EQ(count("Unstable: "), static_cast<long>(std::min<std::size_t>(c.unstable, 10)));
    ASSERT_GE(console.log.size(), c.tail.size());
    const std::vector<std::string> tail(console.log.end() - static_cast<long>(c.tail.size()),
                                        console.log.end());
    EXPECT_EQ(tail, c.tail) << c.voted_blocks << " voted, " << c.unstable << " unstable";
    EXPECT_EQ(console.log.size(),
              std::min<std::size_t>(c.voted_blocks, 10) + (c.voted_blocks > 10) +
                  std::min<std::size_t>(c.unstable, 10) + (c.unstable > 10) + (c.unstable > 0));
  }
}

// ---- A voted Read ----

struct VotedDumpCase {
  const char* name;
  std::vector<std::string> faults;
  bool vote;
  CommandResult result;
  std::size_t blocks_read;  // the title block's read included
  std::vector<AddressRange> voted;
  std::vector<AddressRange> unstable;
  bool file_is_the_rom;  // byte for byte, but for the loose bit of a loose byte
  std::vector<std::size_t> loose = {};
};

void PrintTo(const VotedDumpCase& c, std::ostream* out) {
  *out << c.name;
}

class VotedDumpTest : public ::testing::TestWithParam<VotedDumpCase> {};

// 8192 bytes: four blocks. Block reads are counted from the title's (index 0); a voted block's
// two reads come one after the other.
TEST_P(VotedDumpTest, ReadsAndVotesAsTheFaultsAsk) {
  const VotedDumpCase& c = GetParam();
  TempDir dir;
  EmulatorFixture f(PlanOf(c.faults));
  f.console.save_path = (dir / "dump.bin").string();
  f.console.read_twice = c.vote;
  EXPECT_EQ(RunDump(f.context), c.result);
  EXPECT_EQ(f.transport->model().blocks_read(), c.blocks_read);
  const CommandReport& report = f.context.report;
  EXPECT_THAT(VotedRanges(report.blocks), ::testing::ElementsAreArray(c.voted));
  EXPECT_THAT(report.unstable, ::testing::ElementsAreArray(c.unstable));
  ASSERT_EQ(report.blocks.size(), c.vote ? 4u : 0u);

  // The file is kept whole, with its sums, doubtful or not.
  const auto file = ReadAll(dir / "dump.bin");
  ASSERT_EQ(file.size(), 8192u);
  ASSERT_TRUE(report.sums);
  const std::vector<std::uint8_t> rom(f.cartridge->rom().begin(),
                                      f.cartridge->rom().begin() + 8192);
  // A loose byte may come out either way, decided or not; only its loose bit.
  auto compared = file;
  for (const std::size_t a : c.loose) {
    const unsigned others = ~(1u << (a % 8));
    EXPECT_EQ(file[a] & others, rom[a] & others) << a;
    compared[a] = rom[a];
  }
  EXPECT_EQ(compared == rom, c.file_is_the_rom);

  const auto& log = f.console.log;
  if (!c.vote) {
    EXPECT_THAT(log, Not(Contains(StartsWith("Read twice"))));
  } else if (c.voted.empty()) {
    EXPECT_THAT(log, Contains("Read twice: every block read the same."));
  }
  for (const AddressRange& range : c.voted)
    EXPECT_THAT(log, Contains("Voted: " + RangeText(range)));
  for (const AddressRange& range : c.unstable)
    EXPECT_THAT(log, Contains("Unstable: " + RangeText(range)));
  if (c.result == CommandResult::Doubtful) {
    EXPECT_THAT(log, Contains(StartsWith("Doubtful: ")));
    EXPECT_THAT(report.error, StartsWith("the dump is doubtful: "));
    EXPECT_THAT(report.error, HasSubstr(RangeText(c.unstable.front()).substr(0, 8)));
  } else {
    EXPECT_THAT(log, Not(Contains(StartsWith("Doubtful: "))));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, VotedDumpTest,
    ::testing::Values(
        VotedDumpCase{"PlainReadOnce", {}, false, CommandResult::Done, 5, {}, {}, true},
        VotedDumpCase{
            "CleanVoteReadsEachBlockTwice", {}, true, CommandResult::Done, 9, {}, {}, true},
        // Block 1's first read is flipped: two more reads outvote it.
        VotedDumpCase{"FlipOnceIsOutvoted",
                      {"flip@3"},
                      true,
                      CommandResult::Done,
                      11,
                      {{0x800, 0x1000}},
                      {},
                      true},
        // Without a vote the flip goes into the file unseen.
        VotedDumpCase{
            "FlipWithoutVoteIsNotSeen", {"flip@2"}, false, CommandResult::Done, 5, {}, {}, false},
        VotedDumpCase{"LooseByteIsDoubtful",
                      {"loose@0x1234"},
                      true,
                      CommandResult::Doubtful,
                      12,
                      {{0x1000, 0x1800}},
                      {{0x1234, 0x1235}},
                      true},
        // Two blocks vote: the second's loose bytes happen to agree enough to be decided.
        VotedDumpCase{"LooseBytesInTwoBlocks",
                      {"loose@0x0FFF", "loose@0x1000", "loose@4097"},
                      true,
                      CommandResult::Doubtful,
                      14,
                      {{0x800, 0x1800}},
                      {{0x0FFF, 0x1000}},
                      true,
                      {0x0FFF, 0x1000, 0x1001}}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- A voted Verify ----

TEST(VotedVerifyTest, SameReadsDecideTheComparison) {
  struct Case {
    const char* name;
    Memory memory;
    std::vector<std::string> faults;
    bool vote;
    CommandResult result;
    std::size_t blocks_read;
    std::vector<AddressRange> unstable;
    std::size_t voted_blocks;
    const char* verdict;        // the log line after "Verifying..."
    std::int64_t changed = -1;  // a byte of the file changed, to differ
  };
  const Case cases[] = {
      {"CleanSram",
       Memory::Sram,
       {},
       true,
       CommandResult::Done,
       8,
       {},
       0,
       "Verified 8192 bytes: the SRAM matches the file."},
      {"FlipOutvoted",
       Memory::Sram,
       {"flip@1"},
       true,
       CommandResult::Done,
       10,
       {},
       1,
       "Verified 8192 bytes: the SRAM matches the file."},
      {"FlipUnvoted",
       Memory::Sram,
       {"flip@1"},
       false,
       CommandResult::Mismatch,
       4,
       {},
       0,
       "Verify failed: 1 of 8192 bytes differ, the first at 0x000C00."},
      {"LooseRom",
       Memory::Rom,
       {"loose@0x2C00"},
       true,
       CommandResult::Doubtful,
       4096 * 2 + 3,
       {{0x2C00, 0x2C01}},
       1,
       "Verify doubtful: no decided byte of 8388608 differs from the file, but 1 could not be "
       "decided."},
      // A difference that the votes decided is a mismatch, whatever else is doubtful.
      {"LooseRomAndADecidedDifference",
       Memory::Rom,
       {"loose@0x2C00"},
       true,
       CommandResult::Mismatch,
       4096 * 2 + 3,
       {{0x2C00, 0x2C01}},
       1,
       "Verify failed: 1 of 8388608 bytes differ, the first at 0x001C00.",
       0x1C00},
  };
  for (const Case& c : cases) {
    TempDir dir;
    EmulatorFixture f(PlanOf(c.faults));
    f.console.operation_type = c.memory;
    f.console.read_twice = c.vote;
    const std::size_t size = c.memory == Memory::Rom ? RomSize : SramSize;
    std::vector<std::uint8_t> file(f.cartridge->rom().begin(),
                                   f.cartridge->rom().begin() + static_cast<long>(size));
    if (c.memory == Memory::Sram)
      f.cartridge->WriteSram(0, file);
    if (c.changed >= 0)
      file[static_cast<std::size_t>(c.changed)] ^= 0x01;
    WriteAll(dir / "image.bin", file);
    f.console.open_path = (dir / "image.bin").string();
    EXPECT_EQ(RunVerify(f.context), c.result) << c.name;
    EXPECT_EQ(f.transport->model().blocks_read(), c.blocks_read) << c.name;
    const CommandReport& report = f.context.report;
    EXPECT_THAT(report.unstable, ::testing::ElementsAreArray(c.unstable)) << c.name;
    EXPECT_EQ(report.blocks.size(), size / BlockSize) << c.name;
    EXPECT_EQ(static_cast<std::size_t>(std::count_if(report.blocks.begin(), report.blocks.end(),
                                                     [](const BlockRecord& b) { return b.voted; })),
              c.voted_blocks)
        << c.name;
    const auto& log = f.console.log;
    const auto verifying = std::find(log.begin(), log.end(), "Verifying...");
    ASSERT_NE(verifying, log.end()) << c.name;
    ASSERT_NE(verifying + 1, log.end()) << c.name;
    EXPECT_EQ(*(verifying + 1), c.verdict) << c.name;
  }
}

}  // namespace
}  // namespace orvane

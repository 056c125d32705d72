#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "commands/CancelRequested.h"
#include "commands/ProposedName.h"
#include "platform/Convert.h"
#include "tests/support/Fixture.h"
#include "tests/support/NameChecks.h"
#include "tests/support/Unprivileged.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::EmulatorFixture;
using testing::ReadAll;
using ::testing::StartsWith;
using testing::TempDir;

struct DumpFixture : ::testing::Test {
  DumpFixture() { f.console.save_path = (dir / "dump.bin").string(); }
  std::vector<std::uint8_t> RomPrefix(std::size_t size) const {
    return {f.cartridge->rom().begin(), f.cartridge->rom().begin() + static_cast<long>(size)};
  }
  TempDir dir;
  EmulatorFixture f;
};

TEST_F(DumpFixture, RomDumpOf8192) {
  EXPECT_EQ(RunDump(f.context), CommandResult::Done);
  EXPECT_EQ(ReadAll(dir / "dump.bin"), RomPrefix(8192));
  EXPECT_THAT(f.console.proposed_names, ElementsAre("ORVANE DEMO CART.vb"));
  EXPECT_THAT(f.console.status,
              ElementsAre("0 bytes", "2048 bytes", "4096 bytes", "6144 bytes", ""));
  EXPECT_THAT(f.console.progress, ElementsAre(0, 0, 25, 50, 75, 100));
  EXPECT_THAT(f.console.colors, ElementsAre(ReadColor));
  const auto& log = f.console.log;
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0], "Reading...");
  EXPECT_EQ(log[1], "Save file: " + (dir / "dump.bin").string());
  EXPECT_THAT(log[2], StartsWith("Time: "));
  EXPECT_EQ(log[3], "Read size 8192 is done.");
  EXPECT_THAT(log[4], StartsWith("Time: "));
  EXPECT_EQ(log[5], "");
  EXPECT_EQ(f.console.events.front(), "busy");
  EXPECT_EQ(f.console.events.back(), "idle");
}

TEST_F(DumpFixture, SizesAndTheirBlocks) {
  struct Case {
    const char* text;
    std::size_t file_size;
    std::vector<int> progress;  // as set, the first 0 before the programmer is opened included
  };
  const Case cases[] = {
      {"4097", 6144, {0, 0, 51, 102, 100}},
      {"$2000", 8192, {0, 0, 25, 50, 75, 100}},
      {"0x2000", 8192, {0, 0, 25, 50, 75, 100}},
      {"0", 0, {0, 100}},
      {"-5", 0, {0, 100}},
      {"50", 2048, {0, 0, 100}},  // under 100 bytes: one block, no division by zero
  };
  for (const auto& c : cases) {
    EmulatorFixture g;
    g.console.save_path = (dir / "sized.bin").string();
    g.console.dump_size_text = c.text;
    EXPECT_EQ(RunDump(g.context), CommandResult::Done) << c.text;
    EXPECT_EQ(std::filesystem::file_size(dir / "sized.bin"), c.file_size) << c.text;
    EXPECT_EQ(g.console.progress, c.progress) << c.text;
    EXPECT_EQ(g.console.log.at(g.console.log.size() - 3),
              "Read size " + std::to_string(c.file_size) + " is done.");
  }
}

TEST_F(DumpFixture, RejectedSizeRaisesAfterReturningToIdle) {
  f.console.dump_size_text = "8192 ";
  try {
    RunDump(f.context);
    FAIL() << "no error";
  } catch (const ConvertError& error) {
    EXPECT_STREQ(error.what(), "'8192 ' is not a valid integer value");
  }
  EXPECT_THAT(f.console.events, ElementsAre("busy", "idle"));
  EXPECT_EQ(f.transport->opens(), 0);
}

TEST_F(DumpFixture, CancelInTheFirstPassStillTransfersThatBlock) {
  f.console.on_pump = [](int) { CancelRequested = true; };
  EXPECT_EQ(RunDump(f.context), CommandResult::Cancelled);
  EXPECT_EQ(ReadAll(dir / "dump.bin"), RomPrefix(2048));
  EXPECT_EQ(f.console.log.at(3), "Read size 2048 is done.");
}

TEST_F(DumpFixture, SramDumpNamesAndReadsTheSram) {
  f.console.operation_type = 1;
  std::vector<std::uint8_t> sram(SramSize);
  for (std::size_t i = 0; i < sram.size(); ++i)
    sram[i] = static_cast<std::uint8_t>(i * 7);
  f.cartridge->WriteSram(0, sram);
  EXPECT_EQ(RunDump(f.context), CommandResult::Done);
  EXPECT_THAT(f.console.proposed_names, ElementsAre("ORVANE DEMO CART.ram"));
  EXPECT_EQ(ReadAll(dir / "dump.bin"), sram);
  EXPECT_THAT(f.console.titles, ElementsAre("ORVANE DEMO CART"));  // the title is still the ROM's
}

TEST_F(DumpFixture, ProposedNamesFromHostileOrBlankTitles) {
  struct Case {
    std::string title_block;
    const char* name;
  };
  const Case cases[] = {
      {"\xFF", "Empty.vb"},
      {std::string(20, ' '), ".vb"},
      {"../../etc/passwd", ".._.._etc_passwd.vb"},
      {"..", "...vb"},
      {std::string("..\0X", 4), "__"},
      {"C:\\x\x1b[2J", "C__x_[2J.vb"},
      {std::string("AB\0CD", 5), "AB"},
      {"Caf\xE9", "Caf\xC3\xA9.vb"},
      {"a/b\\c/", "a_b_c_.vb"},
      {"/", "_.vb"},
      {"..\\..\\boot.ini", ".._.._boot.ini.vb"},
      {std::string(".\0X", 3), "_"},
      {std::string("\0\0..", 4), "...vb"},  // leading NULs are trimmed like blanks
      {"<>|*?\":", "_______.vb"},
      {"\x7F\x80\x9F\xA0", "___\xC2\xA0.vb"},
  };
  for (const auto& c : cases) {
    EmulatorFixture g;
    std::vector<std::uint8_t> rom(g.cartridge->rom().begin(), g.cartridge->rom().end());
    std::memset(rom.data() + TitleAddress, ' ', TitleLength);
    std::memcpy(rom.data() + TitleAddress, c.title_block.data(), c.title_block.size());
    g.cartridge->LoadRom(rom);
    g.console.save_path.reset();  // cancel the dialog: only the proposal matters here
    EXPECT_EQ(RunDump(g.context), CommandResult::NoFile);
    EXPECT_THAT(g.console.proposed_names, ElementsAre(c.name));
    EXPECT_THAT(g.console.log, ElementsAre("You should save file.", ""));
  }
}

TEST(ProposedNameTest, EveryByteValueGivesAPlainFileNameAndTitle) {
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    for (const std::string& title :
         {std::string(1, byte), "A" + std::string(1, byte) + "B", std::string(20, byte),
          std::string(1, byte) + ".", "." + std::string(1, byte)}) {
      for (const int operation_type : {0, 1}) {
        const std::string name = ProposedFileName(title, operation_type);
        EXPECT_TRUE(testing::IsSafeFileName(name)) << "byte " << value << ": '" << name << "'";
        // The extension goes only where a NUL cut the title short.
        const bool cut = title.find('\0') != std::string::npos;
        EXPECT_EQ(name.ends_with(operation_type == 0 ? ".vb" : ".ram"), !cut) << value;
      }
      const std::string shown = DisplayTitle(title);
      EXPECT_TRUE(testing::IsPlainUtf8(shown)) << "byte " << value;
      EXPECT_LE(shown.size(), 2 * title.size());
    }
  }
}

TEST_F(DumpFixture, FilesThatCannotTakeTheDumpReadNoBlock) {
  struct Case {
    std::filesystem::path path;
    const char* error;
  };
  std::filesystem::create_directory(dir / "a-folder");
  const Case cases[] = {
      {dir / "missing" / "dump.bin", "Error: file is not exists"},  // cannot be created
      {dir / "a-folder", "Error: file cannot be written: Is a directory"},
  };
  for (const auto& c : cases) {
    EmulatorFixture g;
    g.console.save_path = c.path.string();
    EXPECT_EQ(RunDump(g.context), CommandResult::Failed);
    EXPECT_THAT(g.console.log, ElementsAre("Reading...", c.error, ""));
    EXPECT_EQ(g.console.progress.back(), 100);
    EXPECT_EQ(g.transport->model().address(),
              TitleAddress + BlockSize);  // no block after the title
  }
}

TEST_F(DumpFixture, ReadOnlyFileKeepsItsContents) {
  const auto path = dir / "readonly.bin";
  testing::WriteAll(path, std::vector<std::uint8_t>{1, 2, 3});
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  if (testing::OpensForWriting(path)) {
    if (testing::RanAsUnprivilegedUser())
      return;
    GTEST_SKIP() << "this user may write a read-only file";
  }
  f.console.save_path = path.string();
  EXPECT_EQ(RunDump(f.context), CommandResult::Failed);
  EXPECT_THAT(f.console.log[1], StartsWith("Error: file cannot be written"));
  EXPECT_THAT(ReadAll(path), ElementsAre(1, 2, 3));
}

TEST_F(DumpFixture, FullDiskStopsTheDumpWithAnError) {
  f.console.save_path = "/dev/full";
  EXPECT_EQ(RunDump(f.context), CommandResult::Failed);
  const auto& log = f.console.log;
  ASSERT_EQ(log.size(), 5u);
  EXPECT_THAT(log[3], StartsWith("Error: writing the file failed: No space left on device"));
  EXPECT_EQ(log[4], "");
  for (const auto& line : log)
    EXPECT_THAT(line, ::testing::Not(StartsWith("Read size")));
}

TEST_F(DumpFixture, TransferFailuresLeaveAnErrorAndTheBlocksReceived) {
  struct Case {
    const char* fault;
    std::size_t blocks_in_file;  // block transfers count the title read first
  };
  const Case cases[] = {{"unplug@2", 1}, {"timeout@3", 2}, {"short-read@2", 1}};
  for (const auto& c : cases) {
    FaultPlan plan;
    plan.Add(c.fault);
    EmulatorFixture g(plan);
    g.console.save_path = (dir / "faulty.bin").string();
    EXPECT_NE(RunDump(g.context), CommandResult::Done) << c.fault;
    const auto& log = g.console.log;
    ASSERT_GE(log.size(), 2u);
    EXPECT_THAT(log[log.size() - 2], StartsWith("Error: ")) << c.fault;
    EXPECT_EQ(log.back(), "");
    for (const auto& line : log)
      EXPECT_THAT(line, ::testing::Not(StartsWith("Read size")));
    const auto bytes = c.blocks_in_file * BlockSize;
    EXPECT_EQ(ReadAll(dir / "faulty.bin"), RomPrefix(bytes)) << c.fault;
    EXPECT_EQ(g.console.events.back(), "idle");
  }
}

TEST(DumpReportTest, CarriesTheFilesSumsAndLeavesTheLogAsItIs) {
  // 8 MiB of erased flash: sums known from sha256sum and zlib. The log with a report is the
  // log without one, times aside.
  std::vector<std::vector<std::string>> logs;
  testing::TempDir dir;
  for (const bool with_report : {false, true}) {
    testing::EmulatorFixture f;
    f.cartridge->LoadRom(std::vector<std::uint8_t>(RomSize, 0xFF));
    f.console.save_path = (dir / "dump.bin").string();
    f.console.dump_size_text = "8388607";  // rounded up to whole blocks: the file's sums
    CommandReport report;
    if (with_report)
      f.context.report = &report;
    ASSERT_EQ(RunDump(f.context), CommandResult::Done);
    logs.push_back(f.console.log);
    if (!with_report)
      continue;
    ASSERT_TRUE(report.sums);
    EXPECT_EQ(report.sums->crc32, "3de23e27");
    EXPECT_EQ(report.sums->sha256,
              "9f9b02f5ee6cbef5e018c1ee424095fc21a842ea6968c0d36114b5930dab2ba1");
    EXPECT_EQ(report.bytes, 8388608);
    EXPECT_EQ(report.total, 8388608);
  }
  EXPECT_EQ(logs[0], logs[1]);
}

}  // namespace
}  // namespace orvane

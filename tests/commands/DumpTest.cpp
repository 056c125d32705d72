/*
 * Runs the dump command from end to end on an emulated cartridge and checks the saved file, the
 * log, the progress values and the report. DumpFixture pairs a temporary folder with an emulator
 * whose save dialog answers dump.bin in that folder; tests that need several runs or a fault plan
 * build further emulators of their own. A test sets the size text, memory, path or pump hook on
 * the console before it calls RunDump, since the command reads them as it runs. A cancelled read
 * still replaces the chosen file, while a failed read leaves it as it was and keeps the blocks it
 * got in a .partial file beside it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <csignal>
#endif
#include <cstring>
#include <filesystem>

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

// Members are destroyed in reverse order, so with dir declared first the emulator is gone before
// its folder is. The constructor body may use both, as they are built before it runs.
struct DumpFixture : ::testing::Test {
  DumpFixture() { f.console.save_path = (dir / "dump.bin").string(); }
  // Copies the first size bytes of the cartridge's ROM as the expected file contents. The size
  // must not exceed the ROM, since the end iterator is not checked.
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
  // 8192 bytes are four blocks of 2048. The status gives the bytes done before each block and is
  // cleared at the end, so "8192 bytes" does not appear.
  EXPECT_THAT(f.console.status,
              ElementsAre("0 bytes", "2048 bytes", "4096 bytes", "6144 bytes", ""));
  // The first 0 is set before the programmer is opened and the second by the first block; 100
  // comes once the loop is over.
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
  // Sizes round up to whole blocks: 4097 takes three, or 6144 bytes. The percentages divide by a
  // whole hundredth of the size asked for, here 4097 / 100 = 40, so the second and third blocks
  // show 2048 / 40 = 51 and 4096 / 40 = 102. Going past 100 is therefore expected. Zero and
  // negative sizes read no block and leave an empty file.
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
    // The size line is third from the end, before the closing time and the blank line.
    EXPECT_EQ(g.console.log.at(g.console.log.size() - 3),
              "Read size " + std::to_string(c.file_size) + " is done.");
  }
}

TEST_F(DumpFixture, RejectedSizeRaisesAfterReturningToIdle) {
  // The trailing blank makes the text invalid. The error leaves RunDump as an exception and not as
  // a CommandResult, so a caller has to catch it; by then the console is idle again and the
  // transport was not opened.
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
  // The flag is global and is set while the first pass pumps events. The pass goes on to transfer
  // its block, so one block of 2048 bytes is saved, not an empty file.
  f.console.on_pump = [](int) { CancelRequested = true; };
  EXPECT_EQ(RunDump(f.context), CommandResult::Cancelled);
  EXPECT_EQ(ReadAll(dir / "dump.bin"), RomPrefix(2048));
  EXPECT_EQ(f.console.log.at(3), "Read size 2048 is done.");
}

TEST_F(DumpFixture, SramDumpNamesAndReadsTheSram) {
  f.console.operation_type = Memory::Sram;
  std::vector<std::uint8_t> sram(SramSize);
  // The cast wraps modulo 256, so index 37 gives 259 - 256 = 3. As 7 is odd, 256 neighbouring
  // bytes are all different, and a dump shifted by a few bytes would not match.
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
  // Path separators, control bytes and characters that Windows forbids in names each become an
  // underscore. Bytes from 0xA0 up are taken as Latin-1 and written as UTF-8, so 0xE9 becomes C3
  // A9. A NUL inside the title ends the name and takes the extension with it: "AB\0CD" gives "AB".
  // What is left of "..\0X" would then be the parent folder, so its dots turn into underscores,
  // while a plain ".." keeps them because ".vb" follows.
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
    // The whole field is blanked first, so a short title is not followed by the end of the demo
    // title.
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
  // The counter is an int because a byte would wrap at 255 and the loop would not end.
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    // The byte is tried alone, between letters, filling the field, and on either side of a dot,
    // where dropping or cutting it could leave a bare "." or "..".
    for (const std::string& title :
         {std::string(1, byte), "A" + std::string(1, byte) + "B", std::string(20, byte),
          std::string(1, byte) + ".", "." + std::string(1, byte)}) {
      for (const Memory memory : {Memory::Rom, Memory::Sram}) {
        const std::string name = ProposedFileName(title, memory);
        EXPECT_TRUE(testing::IsSafeFileName(name)) << "byte " << value << ": '" << name << "'";
        // The extension goes only where a NUL cut the title short.
        const bool cut = title.find('\0') != std::string::npos;
        EXPECT_EQ(name.ends_with(memory == Memory::Rom ? ".vb" : ".ram"), !cut) << value;
      }
      const std::string shown = DisplayTitle(title);
      EXPECT_TRUE(testing::IsPlainUtf8(shown)) << "byte " << value;
      // A title byte becomes at most two bytes of UTF-8, as 0xE9 does, hence twice the length as
      // the upper bound.
      EXPECT_LE(shown.size(), 2 * title.size());
    }
  }
}

TEST_F(DumpFixture, FilesThatCannotTakeTheDumpReadNoBlock) {
  // The log keeps its one line for a file that is not there; the report says why.
  struct Case {
    std::filesystem::path path;
    const char* reason;
  };
  // The folder holds a file so that the checks after the loop can tell whether a dump aimed at the
  // folder removed, changed or added something.
  std::filesystem::create_directory(dir / "a-folder");
  testing::WriteAll(dir / "a-folder" / "inside.bin", std::vector<std::uint8_t>{9});
  const Case cases[] = {
      {dir / "missing" / "dump.bin", "No such file or directory"},
      {dir / "a-folder", "it is a folder"},
#ifndef _WIN32
      {dir / std::string(300, 'n'), "File name too long"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    EmulatorFixture g;
    g.console.save_path = c.path.string();
    EXPECT_EQ(RunDump(g.context), CommandResult::Failed);
    EXPECT_THAT(g.console.log, ElementsAre("Reading...", "Error: file is not exists", ""));
    EXPECT_EQ(g.context.report.error, "cannot write " + c.path.string() + ": " + c.reason);
    EXPECT_EQ(g.console.progress.back(), 100);
    // Reading moves the model's address on, so it still stands one block past the title only if no
    // dump block was read.
    EXPECT_EQ(g.transport->model().address(),
              TitleAddress + BlockSize);  // no block after the title
  }
  // The folder lost nothing, and gained nothing.
  EXPECT_EQ(ReadAll(dir / "a-folder" / "inside.bin"), std::vector<std::uint8_t>{9});
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "a-folder"),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(DumpFixture, ReadOnlyFileKeepsItsContents) {
  const auto path = dir / "readonly.bin";
  testing::WriteAll(path, std::vector<std::uint8_t>{1, 2, 3});
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  // Permission bits do not stop a privileged user such as root, so the test first tries whether
  // the file opens for writing. If it does, the check below would prove nothing for this user, and
  // the test either relies on RanAsUnprivilegedUser or is skipped.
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
#ifdef _WIN32
  // Under Wine /dev/full looks like a plain file, which a dump replaces by renaming; Windows has
  // no full device to stand for a full disk.
  GTEST_SKIP() << "no full device on Windows";
#endif
  // On Linux this device opens normally and fails each write with "No space left on device". The
  // dump thus gets past opening the file, and the error must come from writing.
  f.console.save_path = "/dev/full";
  EXPECT_EQ(RunDump(f.context), CommandResult::Failed);
  const auto& log = f.console.log;
  ASSERT_EQ(log.size(), 5u);
  EXPECT_THAT(log[3], StartsWith("Error: writing the file failed: No space left on device"));
  EXPECT_EQ(log[4], "");
  for (const auto& line : log)
    EXPECT_THAT(line, ::testing::Not(StartsWith("Read size")));
}

#ifndef _WIN32
// A disk that fills mid-dump, in a child of its own: a file size limit of five blocks makes the
// sixth block's write fail as a full disk does. The reads run ahead of the file, yet the failure
// is told at the block the file could not take and the partial holds exactly the blocks before.
// Exits 0 when all held, else a bit for each thing that did not.
[[noreturn]] void DumpOntoADiskThatFills(const std::filesystem::path& dir) {
  EmulatorFixture f;
  f.console.save_path = (dir / "dump.bin").string();
  f.console.dump_size_text = std::to_string(64 * BlockSize);
  // By default the signal sent at the size limit kills the process. Ignored, it lets the write
  // fail with "File too large", which the dump can then report.
  std::signal(SIGXFSZ, SIG_IGN);
  // Five blocks are 10240 bytes, out of the 64 blocks or 131072 bytes asked for. The hard limit is
  // lowered too, and an ordinary process cannot raise that again, which is why this needs a child
  // process.
  const rlimit five_blocks{5 * BlockSize, 5 * BlockSize};
  setrlimit(RLIMIT_FSIZE, &five_blocks);
  const bool failed = RunDump(f.context) == CommandResult::Failed;
  const auto& report = f.context.report;
  const bool told =
      report.bytes == 5 * BlockSize && report.error.find(
                                           "writing the file failed: File too large, after 10240 "
                                           "bytes: the dump holds 10240 of 131072 bytes") == 0;
  const std::vector<std::uint8_t> rom(f.cartridge->rom().begin(),
                                      f.cartridge->rom().begin() + 5 * BlockSize);
  const bool kept = report.partial_path && ReadAll(*report.partial_path) == rom;
  const bool target_untouched = !std::filesystem::exists(dir / "dump.bin");
  // Ends the child at once, without destructors or exit handlers, so cleaning up the folder stays
  // with the parent. A status of 5, for example, is 1 + 4: the command did not fail and the
  // partial file was wrong.
  std::_Exit((failed ? 0 : 1) | (told ? 0 : 2) | (kept ? 0 : 4) | (target_untouched ? 0 : 8));
}

TEST_F(DumpFixture, ADiskThatFillsMidwayStopsAtTheBlockItCouldNotTake) {
  EXPECT_EXIT(DumpOntoADiskThatFills(dir.path()), ::testing::ExitedWithCode(0), "");
}
#endif

TEST_F(DumpFixture, FailedReadKeepsTheTargetAndTheBlocksReadApart) {
  struct Case {
    std::vector<const char*> faults;
    std::size_t blocks_read;  // block transfers count the title read first
    bool target_existed;
  };
  // Fault indexes count from the title read at 0, so dump blocks start at 1. With "unplug@2" the
  // title and one block get through, and with "timeout@3" two blocks do. The four short reads in a
  // row use up the tries for the second block, which leaves one block read.
  const Case cases[] = {
      {{"unplug@2"}, 1, false},
      {{"timeout@3"}, 2, true},
      // A block read that comes back short every time it is tried.
      {{"short-read@2", "short-read@3", "short-read@4", "short-read@5"}, 1, true},
      {{"unplug@1"}, 0, true},  // gone before the first block: nothing to keep
  };
  const std::vector<std::uint8_t> before{1, 2, 3};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults.front());
    TempDir folder;
    const auto target = folder / "faulty.bin";
    const auto partial = folder / "faulty.bin.partial";
    if (c.target_existed)
      testing::WriteAll(target, before);
    FaultPlan plan;
    for (const char* fault : c.faults)
      plan.Add(fault);
    EmulatorFixture g(plan);
    g.console.save_path = target.string();
    EXPECT_EQ(RunDump(g.context), CommandResult::Failed);
    const auto n = c.blocks_read * BlockSize;
    const auto& log = g.console.log;
    const std::string kept =
        "The " + std::to_string(n) + " bytes read are kept in " + partial.string();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[1], "Save file: " + target.string());
    // With at least one block kept, the log has an extra line naming the partial file, so the
    // error is third from the end. With none it is second from the end, and no partial file may
    // exist.
    if (n > 0) {
      ASSERT_GE(log.size(), 4u);
      EXPECT_THAT(log[log.size() - 3], StartsWith("Error: "));
      EXPECT_THAT(log[log.size() - 3],
                  ::testing::EndsWith(", after " + std::to_string(n) + " bytes"));
      EXPECT_EQ(log[log.size() - 2], kept);
      EXPECT_EQ(ReadAll(partial), RomPrefix(n));
      EXPECT_EQ(g.context.report.partial_path, partial.string());
    } else {
      EXPECT_EQ(log[log.size() - 2],
                "Error: setting the address failed: the programmer is gone, after 0 bytes");
      EXPECT_FALSE(std::filesystem::exists(partial));
      EXPECT_FALSE(g.context.report.partial_path);
    }
    EXPECT_EQ(log.back(), "");
    for (const auto& line : log)
      EXPECT_THAT(line, ::testing::Not(StartsWith("Read size")));
    EXPECT_EQ(std::filesystem::exists(target), c.target_existed);
    if (c.target_existed) {
      EXPECT_EQ(ReadAll(target), before) << "a failed read changed the file that was there";
    }
    // Nothing else is left in the folder: the temporary file went.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
      ++files;
    // The target counts if it was there before, the partial if a block was read: "timeout@3"
    // leaves two files, "unplug@1" only the old target.
    EXPECT_EQ(files, (c.target_existed ? 1u : 0u) + (n > 0 ? 1u : 0u));
    // The report speaks of the part, and gives no sums that could pass for the whole.
    EXPECT_EQ(g.context.report.result, CommandResult::Failed);
    EXPECT_THAT(g.context.report.error,
                ::testing::HasSubstr("the dump holds " + std::to_string(n) + " of 8192 bytes"));
    EXPECT_FALSE(g.context.report.sums);
    EXPECT_EQ(g.context.report.bytes, static_cast<std::int64_t>(n));
    EXPECT_EQ(g.console.events.back(), "idle");
  }
}

TEST_F(DumpFixture, CancelledReadReplacesTheTargetWithTheBlocksRead) {
  const auto target = dir / "dump.bin";
  testing::WriteAll(target, std::vector<std::uint8_t>(100, 7));
  // The second pass still moves its block after the flag is set, so 2 * 2048 = 4096 bytes are
  // saved. Unlike a failed read, a cancel was asked for, so the part takes the place of the old
  // 100 bytes and no partial file is left.
  f.console.on_pump = [](int pump) {
    if (pump == 2)
      CancelRequested = true;
  };
  EXPECT_EQ(RunDump(f.context), CommandResult::Cancelled);
  EXPECT_EQ(ReadAll(target), RomPrefix(4096));
  EXPECT_FALSE(std::filesystem::exists(dir / "dump.bin.partial"));
  EXPECT_EQ(f.context.report.error, "cancelled: the file holds 4096 of 8192 bytes");
  EXPECT_FALSE(f.context.report.sums) << "sums of a part could pass for the whole";
  EXPECT_EQ(f.context.report.bytes, 4096);
}

#ifndef _WIN32
// File modes and symbolic links as POSIX systems have them.
TEST_F(DumpFixture, TheNewFileTakesTheOldOnesPermissionsOrAPlainCreatesOnes) {
  namespace fs = std::filesystem;
  const auto old_file = dir / "old.bin";
  testing::WriteAll(old_file, std::vector<std::uint8_t>{1});
  // Mode 0640 differs from the 0644 that a plain create gives under the common umask 022, so a
  // dump that forgot to copy the old mode would show up there.
  fs::permissions(old_file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  f.console.save_path = old_file.string();
  ASSERT_EQ(RunDump(f.context), CommandResult::Done);
  EXPECT_EQ(fs::status(old_file).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A new file: 0666 less the umask, as a plain create gives.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EmulatorFixture g;
  g.console.save_path = (dir / "new.bin").string();
  ASSERT_EQ(RunDump(g.context), CommandResult::Done);
  // With a umask of 022 this is 0666 & ~022 = 0644. Temporary files are often created with 0600,
  // which must not carry over to the finished dump.
  EXPECT_EQ(static_cast<unsigned>(fs::status(dir / "new.bin").permissions()),
            0666u & ~static_cast<unsigned>(mask));
}

TEST_F(DumpFixture, ALinkedTargetIsWrittenThroughAndStaysALink) {
  namespace fs = std::filesystem;
  const auto real = dir / "real.bin";
  testing::WriteAll(real, std::vector<std::uint8_t>{1});
  // Renaming a new file onto the link's own path would replace the link and leave real.bin with
  // its old byte. The two checks below rule out both.
  fs::create_symlink(real, dir / "link.bin");
  f.console.save_path = (dir / "link.bin").string();
  ASSERT_EQ(RunDump(f.context), CommandResult::Done);
  EXPECT_TRUE(fs::is_symlink(dir / "link.bin"));
  EXPECT_EQ(ReadAll(real), RomPrefix(8192));
}
#endif

TEST(DumpReportTest, CarriesTheFilesSums) {
  // 8 MiB of erased flash: sums known from sha256sum and zlib.
  testing::TempDir dir;
  testing::EmulatorFixture f;
  f.cartridge->LoadRom(std::vector<std::uint8_t>(RomSize, 0xFF));
  f.console.save_path = (dir / "dump.bin").string();
  f.console.dump_size_text = "8388607";  // rounded up to whole blocks: the file's sums
  ASSERT_EQ(RunDump(f.context), CommandResult::Done);
  const CommandReport& report = f.context.report;
  EXPECT_EQ(report.result, CommandResult::Done);
  EXPECT_EQ(report.error, "");
  ASSERT_TRUE(report.sums);
  EXPECT_EQ(report.sums->crc32, "3de23e27");
  EXPECT_EQ(report.sums->sha256,
            "9f9b02f5ee6cbef5e018c1ee424095fc21a842ea6968c0d36114b5930dab2ba1");
  // The size text is one byte short of 4096 blocks, so bytes and total both hold the rounded 4096
  // * 2048 = 8388608, the length the sums were taken over.
  EXPECT_EQ(report.bytes, 8388608);
  EXPECT_EQ(report.total, 8388608);
}

}  // namespace
}  // namespace orvane

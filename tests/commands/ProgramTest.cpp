/*
 * Writes chosen files to an emulated cartridge with RunProgram and checks the memory, the log, the
 * progress steps and the busy state afterwards. A test sets up an emulator with its faults, puts a
 * file on disk and names it to the recording console, runs the command and then compares the
 * cartridge with what the file should have left there. ROM writes repeat the file over the whole
 * flash, while SRAM writes lay it down once after a backup. The failure cases check above all how
 * far the command got before it stopped.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/CancelRequested.h"
#include "tests/support/Fixture.h"
#include "tests/support/HookedTransport.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;
using testing::EmulatorFixture;
using testing::Pattern;
using testing::RomImageOf;
using ::testing::StartsWith;
using testing::TempDir;
using testing::WriteAll;

// GoogleTest builds a new fixture object for each test, so the folder and the file counter start
// afresh every time.
struct ProgramFixture : ::testing::Test {
  // Writes `bytes` to a file and makes it the one the console chooses.
  void Choose(const std::vector<std::uint8_t>& bytes, EmulatorFixture& fixture) {
    // The counter gives each file its own name, so a test with several emulators does not
    // overwrite an earlier image.
    const auto path = dir / ("image" + std::to_string(files++) + ".bin");
    WriteAll(path, bytes);
    fixture.console.open_path = path.string();
  }
  // Returns a copy, so a result taken before a run can be compared with the ROM after it.
  std::vector<std::uint8_t> Rom(EmulatorFixture& fixture) {
    return {fixture.cartridge->rom().begin(), fixture.cartridge->rom().end()};
  }
  TempDir dir;
  int files = 0;
};

TEST_F(ProgramFixture, RomWithAutoEraseFillsTheFlashWithTheFileRepeated) {
  // The sizes cover a file that fits the ROM a whole number of times (16), one that ends inside a
  // block and inside a repeat, an empty one, and one larger than the ROM, of which only the first
  // 8 MiB count.
  for (const std::size_t size : {524288u, 3000u, 0u, 9u * 1024 * 1024}) {
    EmulatorFixture f;
    const auto file = Pattern(size, 3);
    Choose(file, f);
    EXPECT_EQ(RunProgram(f.context), CommandResult::Done) << size;
    EXPECT_EQ(Rom(f), RomImageOf(std::vector(
                          file.begin(), file.begin() + static_cast<long>(std::min(size, RomSize)))))
        << size;
    const auto& log = f.console.log;
    ASSERT_EQ(log.size(), 9u);
    EXPECT_EQ(log[0], "Open file: " + *f.console.open_path);
    EXPECT_THAT(log[1], StartsWith("Time is "));
    EXPECT_EQ(log[2], "Erasing...");
    EXPECT_EQ(log[3], "Erasing is done.");
    EXPECT_EQ(log[4], "");
    EXPECT_EQ(log[5], "Writing...");
    EXPECT_EQ(log[6], "Write size 8388608 is done.");
    EXPECT_THAT(log[7], StartsWith("Time is "));
    EXPECT_EQ(log[8], "");
    // The write's progress: 0, then 0 … 99 over 4096 blocks, then 100.
    const auto& progress = f.console.progress;
    // The erase reports progress too, and in no fixed number of steps here, so only the last 4098
    // entries are compared: one at the start, one for each of 4096 blocks, and one at the end.
    ASSERT_GE(progress.size(), 4098u);
    const std::vector<int> tail(progress.end() - 4098, progress.end());
    EXPECT_EQ(tail[0], 0);
    // The last block starts at 4095 * 2048 = 8386560, and 83886 is a hundredth of the ROM's size
    // rounded down, which gives 99. A block's step shows the bytes before it, so 100 comes only
    // from the closing entry.
    EXPECT_EQ(tail[4096], 8386560 / 83886);
    EXPECT_EQ(tail[4097], 100);
    EXPECT_EQ(f.console.colors.back(), WriteColor);
    EXPECT_EQ(f.console.status[4095], "8386560 bytes");
    EXPECT_EQ(f.console.status.back(), "");
  }
}

TEST_F(ProgramFixture, BusyFromStartToEndOfAWriteWithAutoErase) {
  EmulatorFixture f;
  Choose(Pattern(2048, 1), f);
  // Once a pump finds the console idle this stays false, so a short gap between the erase and the
  // write cannot be missed.
  bool busy_throughout = true;
  f.console.on_pump = [&](int) { busy_throughout = busy_throughout && f.console.busy; };
  RunProgram(f.context);
  EXPECT_TRUE(busy_throughout);
  // A single event shows that the erase inside the write does not announce itself as a command of
  // its own.
  EXPECT_EQ(std::count(f.console.events.begin(), f.console.events.end(), "busy"), 1);
  EXPECT_EQ(f.console.events.back(), "idle");
}

TEST_F(ProgramFixture, SramWritesTheFileOnceInWholeBlocks) {
  struct Case {
    std::size_t size;
    std::vector<int> progress;
    const char* closing;
  };
  // The steps are percentages of the file's size, the closing size counts whole blocks. For 3000
  // bytes there are two blocks: the second starts at 2048, which is 68 percent, and the total is
  // 4096. An empty file has no block step between 0 and 100.
  const Case cases[] = {
      {8192, {0, 0, 25, 50, 75, 100}, "Write size 8192 is done."},
      {0, {0, 100}, "Write size 0 is done."},
      {3000, {0, 0, 68, 100}, "Write size 4096 is done."},
      {50, {0, 0, 100}, "Write size 2048 is done."},
  };
  // Every SRAM write reads the SRAM's four blocks for its backup first.
  const std::vector<int> backup_progress{0, 0, 25, 50, 75};
  for (const auto& c : cases) {
    EmulatorFixture f;
    f.console.operation_type = Memory::Sram;
    f.console.auto_erase = false;
    const auto file = Pattern(c.size, 9);
    Choose(file, f);
    EXPECT_EQ(RunProgram(f.context), CommandResult::Done);
    // The backup comes first and adds no closing 100, so its steps run straight into the 0 of the
    // write.
    std::vector<int> progress = backup_progress;
    progress.insert(progress.end(), c.progress.begin(), c.progress.end());
    EXPECT_EQ(f.console.progress, progress) << c.size;
    // The time and an empty line follow the closing line.
    EXPECT_EQ(f.console.log.at(f.console.log.size() - 3), c.closing);
    const auto sram = f.cartridge->sram();
    EXPECT_TRUE(std::equal(file.begin(), file.end(), sram.begin())) << c.size;
    // Past the file's end its last block carries 0xFF.
    const std::size_t end = (c.size + BlockSize - 1) / BlockSize * BlockSize;
    for (std::size_t i = c.size; i < end; ++i)
      ASSERT_EQ(sram[i], 0xFF) << i;
  }
}

TEST_F(ProgramFixture, FileThatCannotBeReadCostsNoErase) {
  // A folder differs from a missing file in that the path exists, and on some systems it can even
  // be opened, with only the read failing.
  for (const bool as_directory : {false, true}) {
    EmulatorFixture f;
    const auto before = Rom(f);
    const auto path = dir / (as_directory ? "a-folder" : "missing.bin");
    if (as_directory)
      std::filesystem::create_directory(path);
    f.console.open_path = path.string();
    EXPECT_EQ(RunProgram(f.context), CommandResult::Failed);
    const auto& log = f.console.log;
    ASSERT_EQ(log.size(), 4u);
    // The error stands where the erase would have announced itself, directly after the time.
    EXPECT_THAT(log[2], StartsWith("Error: cannot read the file: "));
    EXPECT_EQ(log[3], "");
    EXPECT_FALSE(f.transport->model().erasing());
    EXPECT_EQ(Rom(f), before);
    EXPECT_EQ(f.console.events.back(), "idle");
  }
}

TEST_F(ProgramFixture, SramFileWithoutEndIsRefusedBeforeTheErase) {
#ifdef _WIN32
  // The skip returns from the test body, so the rest is compiled but does not run on Windows.
  GTEST_SKIP() << "no endless device file (/dev/zero) here";
#endif
  EmulatorFixture f;
  f.console.operation_type = Memory::Sram;
  // Known contents written beforehand show afterwards that not one byte of the SRAM was replaced.
  const auto sram = Pattern(SramSize, 8);
  f.cartridge->WriteSram(0, sram);
  f.console.open_path = "/dev/zero";
  EXPECT_EQ(RunProgram(f.context), CommandResult::Failed);
  const auto& log = f.console.log;
  ASSERT_EQ(log.size(), 4u);
  // A device without an end reports no useful size, so the reading itself must stop at a limit.
  // That limit is the ROM's size even when the target is the SRAM.
  EXPECT_EQ(log[2], "Error: cannot read the file: larger than 8388608 bytes");
  EXPECT_TRUE(std::equal(sram.begin(), sram.end(), f.cartridge->sram().begin()));
}

TEST_F(ProgramFixture, FailedAutoEraseWritesNoBlock) {
  for (const char* fault : {"erase-stuck", "timeout@0"}) {
    FaultPlan plan;
    plan.Add(fault);
    EmulatorFixture f(plan);
    const auto before = Rom(f);
    // Zeros would change each flash byte that is not zero already, so a block that got through
    // would show in the comparison.
    Choose(std::vector<std::uint8_t>(4096, 0x00), f);
    EXPECT_EQ(RunProgram(f.context), CommandResult::Failed);
    EXPECT_EQ(Rom(f), before) << fault;
    // The busy flash of a stuck erase would drop a block: only the count shows one was sent.
    EXPECT_EQ(f.transport->model().counters().rom_blocks_programmed, 0u) << fault;
    for (const auto& line : f.console.log) {
      EXPECT_THAT(line, ::testing::Not(StartsWith("Writing..."))) << fault;
      EXPECT_THAT(line, ::testing::Not(StartsWith("Write size"))) << fault;
    }
    EXPECT_EQ(f.console.events.back(), "idle");
  }
}

TEST_F(ProgramFixture, ProgrammerGoneBeforeTheEraseWritesNothing) {
  // Opens for the write, then is gone when the Auto Erase opens it again.
  VirtualClock clock;
  auto cartridge = std::make_shared<Cartridge>();
  auto transport = std::make_unique<testing::HookedTransport>(cartridge, clock);
  // An empty optional lets the open go ahead as usual; a default OpenResult makes it fail. Only
  // the first open succeeds.
  transport->on_open = [](int n) { return n == 1 ? std::nullopt : std::optional(OpenResult{}); };
  ProgrammerLink link(std::move(transport));
  testing::RecordingConsole console;
  const auto path = dir / "image.bin";
  WriteAll(path, Pattern(100, 1));
  console.open_path = path.string();
  CommandContext context{link, console, clock};
  const std::vector<std::uint8_t> before(cartridge->rom().begin(), cartridge->rom().end());
  EXPECT_EQ(RunProgram(context), CommandResult::NotFound);
  EXPECT_THAT(console.log[2], "Orvane is not found!");
  EXPECT_EQ(console.log.size(), 5u);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), cartridge->rom().begin()));
}

TEST_F(ProgramFixture, NotFoundAndNoFile) {
  FaultPlan gone;
  gone.Add("unplug@0");
  EmulatorFixture f(gone);
  Choose(Pattern(10, 1), f);
  EXPECT_EQ(RunProgram(f.context), CommandResult::NotFound);
  // The chosen file is logged before the programmer is looked for, so its line comes first even
  // here.
  EXPECT_THAT(f.console.log,
              ElementsAre("Open file: " + *f.console.open_path, "Orvane is not found!", "", ""));

  // With no path set, the console has no file to offer. The command still turns busy and idle
  // again, but logs nothing.
  EmulatorFixture g;
  EXPECT_EQ(RunProgram(g.context), CommandResult::NoFile);
  EXPECT_TRUE(g.console.log.empty());
  EXPECT_THAT(g.console.events, ElementsAre("busy", "idle"));
}

TEST_F(ProgramFixture, CancelInTheFirstPassAndDuringTheAutoErase) {
  EmulatorFixture f;
  f.console.auto_erase = false;
  f.console.operation_type = Memory::Sram;
  Choose(Pattern(8192, 4), f);
  // The first four pumps are the SRAM backup's.
  f.console.on_pump = [](int pump) {
    // Pump 5 belongs to the first block of the write. That block is still written, and the closing
    // line therefore says 2048.
    if (pump > 4)
      CancelRequested = true;
  };
  EXPECT_EQ(RunProgram(f.context), CommandResult::Cancelled);
  EXPECT_EQ(f.console.log.at(f.console.log.size() - 3), "Write size 2048 is done.");

  EmulatorFixture g;
  const auto before = Rom(g);
  Choose(Pattern(2048, 4), g);
  g.console.on_pump = [](int pump) {
    // Pump 10 falls within the erase. The flag is then already set when the write begins, so
    // unlike above not even one block is written, though the log has the same nine lines as a
    // complete run.
    if (pump == 10)
      CancelRequested = true;
  };
  EXPECT_EQ(RunProgram(g.context), CommandResult::Cancelled);
  const auto& log = g.console.log;
  ASSERT_EQ(log.size(), 9u);
  EXPECT_EQ(log[3], "Erasing is done.");
  EXPECT_EQ(log[5], "Writing...");
  EXPECT_EQ(log[6], "Write size 0 is done.");
  // The erase had started on the flash, but no block was written.
  EXPECT_EQ(g.console.pumps, 10);
}

TEST_F(ProgramFixture, TransferFailureMidWriteIsAnErrorWithTheCount) {
  FaultPlan plan;
  // Three blocks go through and the fourth fails, hence 3 * 2048 = 6144 bytes in the error. Auto
  // Erase is off, so the write starts straight after the opening lines.
  plan.Add("unplug@3");
  EmulatorFixture f(plan);
  f.console.auto_erase = false;
  Choose(Pattern(8192, 2), f);
  EXPECT_EQ(RunProgram(f.context), CommandResult::Failed);
  const auto& log = f.console.log;
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[2], "Writing...");
  EXPECT_EQ(log[3], "The programmer is gone: waiting up to 30 s for it to come back.");
  EXPECT_EQ(log[4], "The programmer did not come back within 30 s.");
  EXPECT_THAT(log[5], StartsWith("Error: "));
  EXPECT_THAT(log[5], ::testing::HasSubstr("writing a ROM block failed: the programmer is gone"));
  EXPECT_THAT(log[5], ::testing::EndsWith("after 6144 bytes"));
  EXPECT_EQ(log[6], "");
}

TEST_F(ProgramFixture, WriteThenReadBackRoundTrips) {
  EmulatorFixture f;
  // A file of exactly the ROM's size is neither repeated nor cut, so the dump of the whole ROM
  // must equal it byte for byte.
  const auto file = Pattern(RomSize, 77);
  Choose(file, f);
  ASSERT_EQ(RunProgram(f.context), CommandResult::Done);
  f.console.dump_size_text = "8388608";
  f.console.save_path = (dir / "back.bin").string();
  ASSERT_EQ(RunDump(f.context), CommandResult::Done);
  EXPECT_EQ(testing::ReadAll(dir / "back.bin"), file);
}

}  // namespace
}  // namespace orvane

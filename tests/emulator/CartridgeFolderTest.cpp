#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

#include "emulator/EmulatorTransport.h"
#include "emulator/EraseRecord.h"
#include "link/ProgrammerLink.h"
#include "tests/support/Fixture.h"
#include "tests/support/Host.h"
#include "tests/support/RecordingConsole.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::Host;
using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

constexpr std::time_t kStart = 1767225600;  // the virtual clock's default start

// The folder's files and their sizes, but for the file that stands for the folder's lock on
// Windows: taking a folder makes it once.
std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename() == "lock")
      continue;
    names.insert(entry.path().filename().string() + ":" +
                 (entry.is_regular_file() ? std::to_string(entry.file_size()) : "other"));
  }
  return names;
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::size_t Count(std::span<const std::uint8_t> bytes, std::uint8_t value) {
  return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), value));
}

// ---- Memory files of the wrong kind ----

struct BadFileCase {
  const char* name;
  const char* file;
  std::function<void(const fs::path&)> make;
  std::string says;  // after the file's path
};

void PrintTo(const BadFileCase& c, std::ostream* out) {
  *out << c.name;
}

std::function<void(const fs::path&)> OfSize(std::size_t size) {
  return [size](const fs::path& path) { WriteAll(path, std::vector<std::uint8_t>(size, 0x5A)); };
}

const std::string kRomNeeds = ": the cartridge's ROM needs a file of 8388608 bytes";
const std::string kSramNeeds = ": the cartridge's SRAM needs a file of 8192 bytes";

class BadMemoryFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadMemoryFile, RefusedByNameAndSizeLeavingTheFolderAsItWas) {
  const BadFileCase& c = GetParam();
  TempDir dir;
  c.make(dir / c.file);
  const auto before = Listing(dir.path());
  try {
    Cartridge cartridge(dir.path());
    ADD_FAILURE() << "the folder was taken";
  } catch (const CartridgeInUse& error) {
    ADD_FAILURE() << error.what();
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(), (dir / c.file).string() + c.says);
  }
  // Neither padded nor cut, and the other memory's file not made.
  EXPECT_EQ(Listing(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    MemoryFiles, BadMemoryFile,
    ::testing::Values(
        BadFileCase{"EmptyRom", "rom.bin", OfSize(0), " holds 0 bytes" + kRomNeeds},
        BadFileCase{"ShortRom", "rom.bin", OfSize(100), " holds 100 bytes" + kRomNeeds},
        BadFileCase{"LongRom", "rom.bin", OfSize(RomSize + 1), " holds 8388609 bytes" + kRomNeeds},
        BadFileCase{"ShortSram", "sram.bin", OfSize(SramSize - 1),
                    " holds 8191 bytes" + kSramNeeds},
        BadFileCase{"RomIsAFolder", "rom.bin",
                    [](const fs::path& path) { fs::create_directory(path); },
                    " is not a regular file" + kRomNeeds},
        BadFileCase{"SramIsAFolder", "sram.bin",
                    [](const fs::path& path) { fs::create_directory(path); },
                    " is not a regular file" + kSramNeeds}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CartridgeFolderTest, OnlyAMissingFileIsMadeTheOtherKept) {
  TempDir dir;
  const auto rom = testing::Pattern(RomSize, 1);
  const auto sram = testing::Pattern(SramSize, 2);
  fs::create_directories(dir / "with-rom");
  fs::create_directories(dir / "with-sram");
  WriteAll(dir / "with-rom" / "rom.bin", rom);
  WriteAll(dir / "with-sram" / "sram.bin", sram);
  {
    Cartridge kept_rom(dir / "with-rom");
    Cartridge kept_sram(dir / "with-sram");
  }
  EXPECT_EQ(ReadAll(dir / "with-rom" / "rom.bin"), rom);
  EXPECT_EQ(ReadAll(dir / "with-rom" / "sram.bin"), std::vector<std::uint8_t>(SramSize, 0));
  EXPECT_EQ(ReadAll(dir / "with-sram" / "rom.bin"), Cartridge::DemoRom());
  EXPECT_EQ(ReadAll(dir / "with-sram" / "sram.bin"), sram);
}

// ---- One program at a time ----

std::string InUse(const fs::path& folder) {
  return "The programmer (" + folder.string() +
         ") is in use by another program: close that program and try again.";
}

TEST(CartridgeFolderTest, ASecondHolderIsRefusedUntilTheFirstIsGone) {
  TempDir dir;
  auto first = std::make_unique<Cartridge>(dir.path());
  try {
    Cartridge second(dir.path());
    ADD_FAILURE() << "two holders of one folder";
  } catch (const CartridgeInUse& error) {
    EXPECT_EQ(error.what(), InUse(dir.path()));
  }
  first.reset();
  EXPECT_NO_THROW(Cartridge again(dir.path()));
}

TEST(CartridgeFolderTest, AFolderTakenBeforeItHeldACartridgeStaysEmpty) {
  TempDir dir;
  const FolderLock other(dir.path());
  ASSERT_EQ(other.state(), FolderLock::State::Held);
  const auto before = Listing(dir.path());
  EXPECT_THROW(Cartridge cartridge(dir.path()), CartridgeInUse);
  EXPECT_EQ(Listing(dir.path()), before);  // no demo ROM written
}

TEST(CartridgeFolderTest, TheSecondProgrammerIsNotFoundForTheBusyReason) {
  TempDir dir;
  VirtualClock clock;
  testing::RecordingConsole console;
  auto first = std::make_unique<ProgrammerLink>(MakeFolderTransport(dir.path(), clock));
  ProgrammerLink second(MakeFolderTransport(dir.path(), clock));
  ASSERT_TRUE(first->OpenProgrammer(console));
  EXPECT_FALSE(second.OpenProgrammer(console));
  EXPECT_EQ(console.log, (std::vector<std::string>{"Orvane is not found!", InUse(dir.path()), ""}));
  EXPECT_EQ(second.open_failure_reason(), InUse(dir.path()));
  // The first writes on; the second never reached the chip.
  EXPECT_EQ(Host{first->transport()}.WriteBlock(cmdWriteSram, 0x42).status, TransferStatus::Ok);
  EXPECT_EQ(second.transport().Write(std::vector<std::uint8_t>{cmdWriteSram}).status,
            TransferStatus::NotOpen);
  first.reset();
  EXPECT_EQ(ReadAll(dir / "sram.bin")[0], 0x42);
  ProgrammerLink third(MakeFolderTransport(dir.path(), clock));
  EXPECT_TRUE(third.OpenProgrammer(console));
}

// ---- An erase outlives the program that started it ----

// A run of the emulated programmer on the folder, its clock `seconds` after the first's start.
struct Session {
  Session(const fs::path& folder, std::time_t seconds)
      : clock(kStart + seconds),
        transport(std::make_shared<Cartridge>(folder), clock),
        host{transport} {
    EXPECT_TRUE(transport.Open().ok());
  }
  std::array<std::uint8_t, BlockSize> FirstBlock() {
    host.SetAddress(0);
    return host.ReadBlock(cmdReadRom);
  }
  VirtualClock clock;
  EmulatorTransport transport;
  Host host;
};

// Starts an erase on the folder's chip and ends the run a second later, the erase unfinished.
void StartEraseAndQuit(const fs::path& folder) {
  Session first(folder, 0);
  first.host.Packet(cmdEraseRom);
  first.clock.Sleep(std::chrono::seconds(1));
}

TEST(CartridgeFolderTest, AnEraseGoesOnInTheNextRunAndEndsInItsOwnTime) {
  TempDir dir;
  StartEraseAndQuit(dir.path());
  EXPECT_EQ(ReadAll(dir / "rom.bin"), Cartridge::DemoRom());
  ASSERT_TRUE(fs::exists(dir / "erase-started"));

  Session next(dir.path(), 10);  // 40 s of the erase's 50 left
  EXPECT_EQ(Count(next.FirstBlock(), 0xFF), 0u) << "status bytes while the chip erases";
  next.clock.Sleep(std::chrono::seconds(39));
  EXPECT_EQ(Count(next.FirstBlock(), 0xFF), 0u);
  next.clock.Sleep(std::chrono::seconds(1));
  EXPECT_EQ(Count(next.FirstBlock(), 0xFF), BlockSize);
  EXPECT_EQ(Count(ReadAll(dir / "rom.bin"), 0xFF), RomSize);
  EXPECT_FALSE(fs::exists(dir / "erase-started"));
}

TEST(CartridgeFolderTest, AnEraseOverBeforeTheNextRunShowsErasedAtOnce) {
  TempDir dir;
  StartEraseAndQuit(dir.path());
  Session next(dir.path(), 60);
  EXPECT_EQ(Count(next.FirstBlock(), 0xFF), BlockSize);
  EXPECT_FALSE(fs::exists(dir / "erase-started"));
}

struct RecordCase {
  const char* name;
  std::function<void(const fs::path&)> write;  // the record, as some program left it
  bool erasing;  // the next run sees an erase running; otherwise the ROM as it is
};

void PrintTo(const RecordCase& c, std::ostream* out) {
  *out << c.name;
}

std::function<void(const fs::path&)> Text(std::string text) {
  return [text](const fs::path& path) { WriteText(path, text); };
}

std::string MillisecondsAfterStart(long long ms) {
  return std::to_string(static_cast<long long>(kStart) * 1000 + ms) + "\n";
}

class EraseRecordOnDisk : public ::testing::TestWithParam<RecordCase> {};

TEST_P(EraseRecordOnDisk, GarbageOrAFarFutureIsNoErase) {
  TempDir dir;
  { Cartridge made(dir.path()); }
  GetParam().write(dir / "erase-started");
  Session next(dir.path(), 0);
  const auto block = next.FirstBlock();
  if (GetParam().erasing) {
    EXPECT_EQ(Count(block, 0xFF), 0u);
  } else {
    const auto demo = Cartridge::DemoRom();
    EXPECT_TRUE(std::equal(block.begin(), block.end(), demo.begin()));
  }
  EXPECT_EQ(ReadAll(dir / "rom.bin"), Cartridge::DemoRom());
}

INSTANTIATE_TEST_SUITE_P(
    Records, EraseRecordOnDisk,
    ::testing::Values(RecordCase{"Empty", Text(""), false},
                      RecordCase{"Letters", Text("soon\n"), false},
                      RecordCase{"Negative", Text("-5\n"), false},
                      RecordCase{"TwoNumbers", Text("12 34\n"), false},
                      RecordCase{"Exponent", Text("1e12\n"), false},
                      RecordCase{"OutOfRange", Text("99999999999999999999999\n"), false},
                      RecordCase{"ADayAhead", Text(MillisecondsAfterStart(86400000)), false},
                      RecordCase{"AFolder",
                                 [](const fs::path& path) { fs::create_directory(path); }, false},
                      RecordCase{"JustStarted", Text(MillisecondsAfterStart(0)), true},
                      RecordCase{"WithoutALineBreak", Text(std::to_string(kStart * 1000)), true},
                      RecordCase{"ALittleAhead", Text(MillisecondsAfterStart(10000)), true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(EraseRecordTest, TextRoundTripsAndOnlyDigitsParse) {
  const std::chrono::milliseconds start{1767225600123};
  EXPECT_EQ(EraseStartText(start), "1767225600123\n");
  EXPECT_EQ(ParseEraseStart(EraseStartText(start)), start);
  for (const char* text : {"", "\n", " 1\n", "1\n\n", "+1", "0x10", "1.5", "1\r\n"})
    EXPECT_EQ(ParseEraseStart(text), std::nullopt) << text;
}

}  // namespace
}  // namespace orvane

#include "tests/faults/FaultCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <span>

#include "emulator/EmulatorTransport.h"
#include "link/Codes.h"
#include "platform/Text.h"
#include "tests/support/Fixture.h"

namespace orvane::faults {

namespace {

struct Transfers {
  std::size_t blocks;  // block transfers, read or written, that the command makes
  std::size_t reads;   // of which block reads
};

// With the emulator's 50-second ROM erase, the poll after the 45-second wait reads 5 times.
constexpr std::size_t kErasePolls = 5;

// Block transfers a command makes before its own: the SRAM it changes is read into a backup
// first, its title's block and then its four blocks.
std::size_t BackupTransfers(Command command) {
  const bool changes_sram = OnSram(command) && (IsWrite(command) || command == Command::EraseSram);
  return changes_sram ? 1 + SramSize / BlockSize : 0;
}

Transfers OwnTransfersOf(Command command) {
  const std::size_t rom_blocks = RomSize / BlockSize;
  switch (command) {
    case Command::Detect:
      return {1, 1};
    case Command::ReadRom:
      return {9, 9};
    case Command::ReadSram:
      return {5, 5};
    case Command::WriteRomAutoErase:
      return {kErasePolls + rom_blocks, kErasePolls};
    case Command::WriteRom:
      return {rom_blocks, 0};
    case Command::WriteSram:
      return {ImageSize / BlockSize, 0};
    case Command::EraseRom:
      return {kErasePolls, kErasePolls};
    case Command::EraseSram:
      return {0, 0};
    case Command::VerifyRom:
      return {rom_blocks, rom_blocks};
    case Command::VerifySram:
      return {SramSize / BlockSize, SramSize / BlockSize};
    case Command::WriteRomVerify:
      return {kErasePolls + 2 * rom_blocks, kErasePolls + rom_blocks};
    case Command::WriteSramVerify:
      return {2 * (ImageSize / BlockSize), ImageSize / BlockSize};
    case Command::ReadRomVote:  // at least twice each
      return {17, 17};
    case Command::VerifyRomVote:
      return {2 * rom_blocks, 2 * rom_blocks};
  }
  return {0, 0};
}

// The first, second, middle and last of `count` transfers.
std::set<std::size_t> Points(std::size_t count) {
  if (count == 0)
    return {};
  return {0, std::min<std::size_t>(1, count - 1), count / 2, count - 1};
}

constexpr Command kCommands[] = {Command::Detect,         Command::ReadRom,
                                 Command::ReadSram,       Command::WriteRomAutoErase,
                                 Command::WriteRom,       Command::WriteSram,
                                 Command::EraseRom,       Command::EraseSram,
                                 Command::VerifyRom,      Command::VerifySram,
                                 Command::WriteRomVerify, Command::WriteSramVerify,
                                 Command::ReadRomVote,    Command::VerifyRomVote};

// A loose contact in the title-free part of a ROM dump of 16384 bytes: block 2's byte 0x234.
constexpr std::size_t kLooseAddress = 0x1234;

bool AllEqual(std::span<const std::uint8_t> bytes, std::uint8_t value) {
  return std::all_of(bytes.begin(), bytes.end(), [value](auto b) { return b == value; });
}

// Byte images compared with a short message: gtest would print megabytes of both.
::testing::AssertionResult Same(const std::vector<std::uint8_t>& got,
                                const std::vector<std::uint8_t>& want) {
  if (got == want)
    return ::testing::AssertionSuccess();
  if (got.size() != want.size()) {
    return ::testing::AssertionFailure() << got.size() << " bytes, expected " << want.size();
  }
  const auto diff = std::mismatch(got.begin(), got.end(), want.begin());
  return ::testing::AssertionFailure()
         << "first difference at offset " << (diff.first - got.begin()) << ": " << int{*diff.first}
         << ", expected " << int{*diff.second};
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool HasLineStarting(const std::vector<std::string>& log, const std::string& prefix) {
  return std::any_of(log.begin(), log.end(), [&](auto& line) { return StartsWith(line, prefix); });
}

namespace {

Transfers TransfersOf(Command command) {
  const Transfers own = OwnTransfersOf(command);
  const std::size_t backup = BackupTransfers(command);
  return {own.blocks + backup, own.reads + backup};
}

// The index, among the command's block transfers, of its first block write: after the SRAM's
// backup; a ROM write with Auto Erase first polls the erase.
std::size_t FirstWrite(Command command) {
  const bool polls = command == Command::WriteRomAutoErase || command == Command::WriteRomVerify;
  return BackupTransfers(command) + (polls ? kErasePolls : 0);
}

// The number after "name@" in a fault, and the one after its ':' if any.
std::pair<std::size_t, std::size_t> FaultNumbers(const std::string& fault) {
  const std::size_t at = fault.find('@') + 1;
  const std::size_t colon = fault.find(':', at);
  const std::size_t first = std::stoul(fault.substr(at, colon - at));
  return {first, colon == std::string::npos ? 0 : std::stoul(fault.substr(colon + 1))};
}

// How many bytes of write block `block` a lying programmer keeps: all when it does not lie.
std::size_t KeptOfBlock(const FaultCase& c, std::size_t block) {
  const std::size_t transfer = FirstWrite(c.command) + block;
  if (StartsWith(c.fault, "write-lie@"))
    return transfer >= FaultNumbers(c.fault).first ? 0 : BlockSize;
  if (StartsWith(c.fault, "partial-write@")) {
    const auto [at, kept] = FaultNumbers(c.fault);
    return transfer == at ? kept : BlockSize;
  }
  return BlockSize;
}

// The memory a write of `n` bytes of the image leaves, from address 0, as the programmer kept
// them: over the erased memory when the write erases first, else ANDed into the flash as it
// was; beyond `n` the memory as the erase or the command found it.
std::vector<std::uint8_t> ExpectedWrite(const FaultCase& c, const std::vector<std::uint8_t>& before,
                                        std::size_t n) {
  const bool rom = !OnSram(c.command);
  std::vector<std::uint8_t> memory = before;
  if (c.command != Command::WriteRom)
    std::fill(memory.begin(), memory.end(), rom ? 0xFF : 0x00);
  const auto& image = Image();
  for (std::size_t block = 0; block * BlockSize < n; ++block) {
    const std::size_t kept = KeptOfBlock(c, block);
    for (std::size_t i = block * BlockSize; i < block * BlockSize + kept; ++i) {
      const std::uint8_t byte = image[i % image.size()];
      memory[i] = rom ? static_cast<std::uint8_t>(memory[i] & byte) : byte;
    }
  }
  return memory;
}

// The bytes a whole write lays down: the whole ROM, or the image in the SRAM.
std::size_t WriteLength(Command command) {
  return OnSram(command) ? ImageSize : RomSize;
}

// The byte count an error line gives ("…, after N bytes"); 0 for one without it.
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    ++count;
  return count;
}

std::size_t Reached(const std::string& error_line) {
  static const std::regex after(", after ([0-9]+) bytes$");
  std::smatch match;
  if (std::regex_search(error_line, match, after))
    return std::stoul(match[1]);
  return 0;
}

std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t from,
                                std::size_t to) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
          bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}

// What reached the chip, by its counters: nothing for a memory the command does not touch, the
// blocks the command got through for one it writes, one erase at most.
void ExpectReachedAsFarAsItGot(const FaultCase& c, const Outcome& o, std::size_t n) {
  if (!o.counters)
    return;
  const ChipCounters& chip = *o.counters;
  const bool writes_rom = IsWrite(c.command) && !OnSram(c.command);
  const bool erases_rom =
      (writes_rom && c.command != Command::WriteRom) || c.command == Command::EraseRom;
  const bool missing = c.fault == MissingFile;
  EXPECT_EQ(chip.rom_blocks_programmed, writes_rom && !missing ? n / BlockSize : 0)
      << "ROM blocks that reached the chip";
  EXPECT_LE(chip.rom_erases_started, erases_rom && !missing ? 1u : 0u) << "ROM erases started";
  EXPECT_EQ(chip.sram_blocks_written, IsWrite(c.command) && OnSram(c.command) ? n / BlockSize : 0)
      << "SRAM blocks that reached the chip";
  // A write erases first, as Auto Erase is on for every write but WriteRom.
  const bool clears_sram =
      OnSram(c.command) && (IsWrite(c.command) || c.command == Command::EraseSram);
  EXPECT_LE(chip.sram_clears, clears_sram && !missing ? 1u : 0u) << "SRAM clears";
}

// The memory a write or erase touches: the ROM, or the SRAM; "blank" is its erased value.
void ExpectChangedAsFarAsItGot(const FaultCase& c, const Outcome& o, std::size_t n) {
  const Command command = c.command;
  const bool rom_target = (IsWrite(command) && !OnSram(command)) || command == Command::EraseRom;
  const bool sram_target = (IsWrite(command) && OnSram(command)) || command == Command::EraseSram;
  if (!rom_target) {
    EXPECT_TRUE(Same(o.rom_after, o.rom_before)) << "the ROM changed";
  }
  if (!sram_target) {
    EXPECT_TRUE(Same(o.sram_after, o.sram_before)) << "the SRAM changed";
  }
  ExpectReachedAsFarAsItGot(c, o, n);
  if (!rom_target && !sram_target)
    return;
  const auto& before = rom_target ? o.rom_before : o.sram_before;
  const auto& after = rom_target ? o.rom_after : o.sram_after;
  const std::uint8_t blank = rom_target ? 0xFF : 0x00;
  ASSERT_EQ(after.size(), before.size());
  ASSERT_LE(n, after.size());
  const bool erases = command != Command::WriteRom;
  if (c.fault == MissingFile) {
    EXPECT_TRUE(Same(after, before)) << "changed for a file that could not be read";
    return;
  }
  // What was written is there, block for block; beyond it the memory is as it was, or erased
  // when the erase had been started (a programmer finishes an erase it was given).
  // A lying programmer kept less of them: what it kept is there.
  if (erases && n == 0) {
    EXPECT_TRUE(after == before || AllEqual(after, blank)) << "neither as it was nor erased";
  } else {
    EXPECT_TRUE(Same(after, ExpectedWrite(c, before, n))) << "the written blocks, and beyond";
  }
}

// A dump that failed leaves no file at its target (there was none before) and keeps the bytes
// it received, if any, in "<target>.partial", which the log names.
void ExpectDumpHolds(const FaultCase& c, const Outcome& o, std::size_t n) {
  const auto& source = OnSram(c.command) ? o.sram_before : o.rom_before;
  EXPECT_FALSE(o.temporary_left) << "a temporary file was left beside the dump";
  EXPECT_FALSE(o.dump.has_value()) << "a dump file after a failed dump";
  const std::string kept =
      "The " + std::to_string(n) + " bytes read are kept in " + o.dump_path + ".partial";
  if (!HasLineStarting(o.log, "Reading...") || n == 0) {
    EXPECT_FALSE(o.partial.has_value()) << "a partial file with nothing read";
    EXPECT_FALSE(std::any_of(o.log.begin(), o.log.end(), [](auto& line) {
      return line.find(" read are kept in ") != line.npos;
    })) << "a partial file named with nothing read";
    return;
  }
  ASSERT_TRUE(o.partial.has_value()) << "no partial file";
  EXPECT_TRUE(Same(*o.partial, Slice(source, 0, n)))
      << "the partial file is not the " << n << " bytes received";
  const auto error = std::find_if(o.log.begin(), o.log.end(), [](const std::string& line) {
    return StartsWith(line, "Error: ");
  });
  ASSERT_NE(error, o.log.end());
  ASSERT_NE(error + 1, o.log.end());
  EXPECT_EQ(*(error + 1), kept) << "the partial file is not named after the error line";
}

}  // namespace

const char* CommandName(Command command) {
  switch (command) {
    case Command::Detect:
      return "Detect";
    case Command::ReadRom:
      return "ReadRom";
    case Command::ReadSram:
      return "ReadSram";
    case Command::WriteRomAutoErase:
      return "WriteRomAutoErase";
    case Command::WriteRom:
      return "WriteRom";
    case Command::WriteSram:
      return "WriteSram";
    case Command::EraseRom:
      return "EraseRom";
    case Command::EraseSram:
      return "EraseSram";
    case Command::VerifyRom:
      return "VerifyRom";
    case Command::VerifySram:
      return "VerifySram";
    case Command::WriteRomVerify:
      return "WriteRomVerify";
    case Command::WriteSramVerify:
      return "WriteSramVerify";
    case Command::ReadRomVote:
      return "ReadRomVote";
    case Command::VerifyRomVote:
      return "VerifyRomVote";
  }
  return "?";
}

bool IsRead(Command command) {
  return command == Command::ReadRom || command == Command::ReadSram ||
         command == Command::ReadRomVote;
}

bool Votes(Command command) {
  return command == Command::ReadRomVote || command == Command::VerifyRomVote;
}

bool IsWrite(Command command) {
  return command == Command::WriteRom || command == Command::WriteRomAutoErase ||
         command == Command::WriteSram || VerifiesAfter(command);
}

bool VerifiesAfter(Command command) {
  return command == Command::WriteRomVerify || command == Command::WriteSramVerify;
}

bool InWindow(Command command) {
  // Read twice is covered by the window's own tests; the matrix's window cases leave it off.
  return !VerifiesAfter(command) && !Votes(command);
}

bool IsVerify(Command command) {
  return command == Command::VerifyRom || command == Command::VerifySram ||
         command == Command::VerifyRomVote;
}

bool OnSram(Command command) {
  return command == Command::ReadSram || command == Command::WriteSram ||
         command == Command::EraseSram || command == Command::VerifySram ||
         command == Command::WriteSramVerify;
}

bool FaultCase::lies() const {
  return StartsWith(fault, "write-lie@") || StartsWith(fault, "partial-write@");
}

namespace {

// The first block transfer of a command's block loop, which retries and resumes: a Read's
// comes after its title read, a Write's with Auto Erase after the erase's polls. Detect and
// Erase have none.
std::optional<std::size_t> FirstLoopTransfer(Command command) {
  // The SRAM's backup reads its blocks in the same loop, after its title's.
  if (BackupTransfers(command) > 0)
    return 1;
  switch (command) {
    case Command::ReadRom:
    case Command::ReadSram:
    case Command::ReadRomVote:
      return 1;
    case Command::WriteRomAutoErase:
    case Command::WriteRomVerify:  // its verify's loop follows the write's
      return kErasePolls;
    case Command::WriteRom:
    case Command::WriteSram:
    case Command::WriteSramVerify:
    case Command::VerifyRom:
    case Command::VerifySram:
    case Command::VerifyRomVote:
      return 0;
    case Command::Detect:
    case Command::EraseRom:
    case Command::EraseSram:
      break;
  }
  return std::nullopt;
}

// The N of "fault@N" or "fault@N:T".
std::size_t FaultIndex(const std::string& fault) {
  return std::stoul(fault.substr(fault.find('@') + 1));
}

}  // namespace

bool FaultCase::recovered() const {
  const auto first = FirstLoopTransfer(command);
  if (!first)
    return false;
  // Short reads count block reads only, which a write's loop has none of.
  if (StartsWith(fault, "short-read@"))
    return (IsRead(command) || IsVerify(command) || VerifiesAfter(command) ||
            BackupTransfers(command) > 0) &&
           FaultIndex(fault) >= *first;
  // Gone between a write and its verify is gone when the verify opens it: not found.
  if (VerifiesAfter(command) && StartsWith(fault, "replug@") &&
      FaultIndex(fault) == FirstWrite(command) + WriteLength(command) / BlockSize)
    return false;
  if (StartsWith(fault, "timeout-once@"))
    return FaultIndex(fault) >= *first;
  // Gone before the first transfer is gone when the command opens it: not found, not waited for.
  if (StartsWith(fault, "replug@"))
    return FaultIndex(fault) >= std::max<std::size_t>(*first, 1);
  return false;
}

bool FaultCase::detectable() const {
  if (lies())
    return VerifiesAfter(command);
  return !(StartsWith(fault, "flip@") && IsRead(command));
}

std::vector<FaultCase> AllFaultCases() {
  std::vector<FaultCase> cases;
  auto add = [&](const std::string& fault, Command command) { cases.push_back({fault, command}); };
  // A loose contact: what a plain read takes for data, a vote catches. Votes read each block
  // again, so the faults that count transfers meet them at other blocks: the ends they share
  // with every command are run, and the faults a vote is for.
  const std::string loose = "loose@" + std::to_string(kLooseAddress);
  add(loose, Command::ReadRom);
  for (const Command command : {Command::ReadRomVote, Command::VerifyRomVote}) {
    for (const std::string& fault : {loose, std::string("flip@2"), std::string("unplug@0"),
                                     std::string("timeout@0"), std::string("one-channel")})
      add(fault, command);
  }
  for (const Command command : kCommands) {
    if (Votes(command))
      continue;
    const Transfers t = TransfersOf(command);
    // unplug@0 and timeout@0 reach every command, even one without block transfers.
    std::set<std::size_t> any = Points(t.blocks);
    any.insert(0);
    for (const std::size_t n : any) {
      add("unplug@" + std::to_string(n), command);
      add("timeout@" + std::to_string(n), command);
    }
    for (const std::size_t n : Points(t.reads))
      add("short-read@" + std::to_string(n), command);
    for (const std::size_t n : Points(t.blocks)) {
      add("timeout-once@" + std::to_string(n), command);
      add("replug@" + std::to_string(n) + ":5", command);
    }
    add("one-channel", command);
    if (IsRead(command) || IsVerify(command)) {
      // In a Read, block read 0 is the title's; its flipped bit lies past the 20 title bytes.
      add("flip@1", command);
      add("flip@" + std::to_string(t.reads - 1), command);
    }
    if (command == Command::Detect)
      add("echo-corrupt", command);
    if (command == Command::EraseRom || command == Command::WriteRomAutoErase)
      add("erase-stuck", command);
    if (IsWrite(command) || IsVerify(command))
      add(MissingFile, command);
    if (IsWrite(command)) {
      // Early, in the middle and at the last block written.
      const std::size_t first = FirstWrite(command);
      for (const std::size_t n : Points(WriteLength(command) / BlockSize)) {
        add("write-lie@" + std::to_string(first + n), command);
        add("partial-write@" + std::to_string(first + n) + ":1000", command);
      }
    }
  }
  return cases;
}

std::string CaseName(const FaultCase& c) {
  std::string name = std::string(CommandName(c.command)) + "_" + c.fault;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch)))
      ch = '_';
  }
  return name;
}

// The SRAM a command changes is kept first, whole, in one backup; when the backup could not
// be taken the SRAM was not touched. Nothing else is backed up.
void ExpectBackupKept(const FaultCase& c, const Outcome& o) {
  if (BackupTransfers(c.command) == 0) {
    EXPECT_TRUE(o.backups.empty()) << "a backup by a command that changes no SRAM";
    return;
  }
  if (HasLineStarting(o.log, "SRAM backup: ")) {
    ASSERT_EQ(o.backups.size(), 1u) << "one backup";
    EXPECT_TRUE(Same(o.backups.front(), o.sram_before)) << "the backup is not the SRAM before";
    return;
  }
  EXPECT_TRUE(o.backups.empty()) << "a backup file the log does not name";
  EXPECT_TRUE(Same(o.sram_after, o.sram_before)) << "the SRAM changed without a backup";
  if (o.counters) {
    EXPECT_EQ(o.counters->sram_blocks_written, 0u) << "SRAM written without a backup";
    EXPECT_EQ(o.counters->sram_clears, 0u) << "SRAM cleared without a backup";
  }
}

// The faults a vote is for. A loose bit: a plain read keeps whatever it read there, a voted one
// says the dump is doubtful (status 3) and where, and keeps the file whole; a verify that votes
// is doubtful too. A bit flipped in one read: the vote outvotes it, and the dump is exact.
// Returns false for the other faults, which every command meets alike.
bool ExpectVoted(const FaultCase& c, const Outcome& o) {
  const bool loose = StartsWith(c.fault, "loose@");
  if (!loose && !(Votes(c.command) && StartsWith(c.fault, "flip@")))
    return false;
  const auto& log = o.log;
  EXPECT_TRUE(Same(o.rom_after, o.rom_before)) << "the ROM changed";
  EXPECT_TRUE(Same(o.sram_after, o.sram_before)) << "the SRAM changed";
  EXPECT_FALSE(HasLineStarting(log, "Error: ")) << "an error line";
  if (IsRead(c.command)) {
    auto expected = Slice(o.rom_before, 0, 16384);
    if (!o.dump || o.dump->size() != expected.size()) {
      ADD_FAILURE() << "no dump of " << expected.size() << " bytes";
      return true;
    }
    if (loose) {
      // The loose byte is whatever the reads made of it: every other byte is exact.
      expected[kLooseAddress] = (*o.dump)[kLooseAddress];
    }
    EXPECT_TRUE(Same(*o.dump, expected)) << "the dump";
    EXPECT_FALSE(o.partial.has_value()) << "a partial file beside a whole dump";
  }
  if (!Votes(c.command)) {
    EXPECT_EQ(o.exit_status, 0) << "a plain read cannot tell a loose bit from data";
    EXPECT_FALSE(HasLineStarting(log, "Doubtful: "));
    return true;
  }
  if (!loose) {
    EXPECT_EQ(o.exit_status, 0);
    EXPECT_TRUE(HasLineStarting(log, "Voted: ")) << "no voted block";
    EXPECT_FALSE(HasLineStarting(log, "Unstable: ")) << "an outvoted flip left unstable";
    if (IsVerify(c.command)) {
      EXPECT_TRUE(HasLineStarting(log, "Verified ")) << "no verdict";
    }
    return true;
  }
  EXPECT_EQ(o.exit_status, 3) << "a loose bit not doubtful";
  const std::string range =
      "Unstable: " + HexAddress(kLooseAddress) + "-" + HexAddress(kLooseAddress);
  EXPECT_TRUE(HasLineStarting(log, range)) << "the unstable byte not named";
  if (IsRead(c.command)) {
    EXPECT_TRUE(HasLineStarting(log, "Doubtful: 1 byte had no majority of 5 reads."));
  } else {
    EXPECT_TRUE(HasLineStarting(log, "Verify doubtful: ")) << "no doubtful verdict";
  }
  return true;
}

void ExpectHeld(const FaultCase& c, const Outcome& o) {
  const auto& log = o.log;
  ExpectBackupKept(c, o);
  if (ExpectVoted(c, o))
    return;
  EXPECT_TRUE(o.ended_idle) << "did not end in the idle state";
  EXPECT_TRUE(o.next_command_works) << "the next command failed";
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "") << "no closing empty line";

  if (!c.detectable() && c.lies()) {
    // Nothing reads a write back but a verify: the write took the programmer's word.
    EXPECT_EQ(o.exit_status, 0);
    EXPECT_TRUE(HasLineStarting(log, "Write size ")) << "the write did not run to its end";
    ExpectChangedAsFarAsItGot(c, o, WriteLength(c.command));
    return;
  }
  if (!c.detectable()) {
    // A flipped bit is data to every command: the dump holds exactly what the wire delivered.
    EXPECT_EQ(o.exit_status, 0);
    const std::size_t block = std::stoul(c.fault.substr(c.fault.find('@') + 1)) - 1;
    auto expected =
        Slice(OnSram(c.command) ? o.sram_before : o.rom_before, 0, o.dump ? o.dump->size() : 0);
    ASSERT_GT(expected.size(), block * BlockSize + BlockSize / 2);
    expected[block * BlockSize + BlockSize / 2] ^= 0x10;
    ASSERT_TRUE(o.dump.has_value());
    EXPECT_TRUE(Same(*o.dump, expected)) << "the dump is not what the wire delivered";
    EXPECT_TRUE(Same(o.rom_after, o.rom_before)) << "the ROM changed";
    EXPECT_TRUE(Same(o.sram_after, o.sram_before)) << "the SRAM changed";
    return;
  }

  if (c.recovered()) {
    // Tried again from its block, or resumed there: the command's work is whole, and says so.
    EXPECT_EQ(o.exit_status, 0);
    const bool replug = StartsWith(c.fault, "replug@");
    EXPECT_TRUE(HasLineStarting(
        log, replug ? "The programmer is back: resuming at " : "Retrying the block at "))
        << "no retry or resume line";
    EXPECT_FALSE(HasLineStarting(log, "Error: ")) << "an error line after a retry that worked";
    const bool rom_target = IsWrite(c.command) && !OnSram(c.command);
    const bool sram_target =
        (IsWrite(c.command) && OnSram(c.command)) || c.command == Command::EraseSram;
    if (!rom_target) {
      EXPECT_TRUE(Same(o.rom_after, o.rom_before)) << "the ROM changed";
    }
    if (!sram_target) {
      EXPECT_TRUE(Same(o.sram_after, o.sram_before)) << "the SRAM changed";
    }
    if (c.command == Command::EraseSram) {
      EXPECT_TRUE(AllEqual(o.sram_after, 0x00)) << "the SRAM is not cleared";
    } else if (rom_target || sram_target) {
      const std::size_t size = WriteLength(c.command);
      const auto expected = ExpectedWrite(c, rom_target ? o.rom_before : o.sram_before, size);
      EXPECT_TRUE(Same(rom_target ? o.rom_after : o.sram_after, expected)) << "the written memory";
      // A written block whose answer was lost had reached the chip: it is programmed twice. A
      // verify's lost answer is a read's.
      const std::size_t index = FaultIndex(c.fault);
      const bool in_write = !StartsWith(c.fault, "short-read@") && index >= FirstWrite(c.command) &&
                            index < FirstWrite(c.command) + size / BlockSize;
      const std::size_t blocks = size / BlockSize + (replug || !in_write ? 0 : 1);
      if (o.counters) {
        EXPECT_EQ(rom_target ? o.counters->rom_blocks_programmed : o.counters->sram_blocks_written,
                  blocks)
            << "blocks that reached the chip";
      }
    } else if (IsRead(c.command)) {
      const auto& source = OnSram(c.command) ? o.sram_before : o.rom_before;
      ASSERT_TRUE(o.dump.has_value()) << "no dump after a retry";
      EXPECT_TRUE(Same(*o.dump, Slice(source, 0, OnSram(c.command) ? 8192 : 16384)));
      EXPECT_FALSE(o.partial.has_value()) << "a partial file beside a whole dump";
    }
    if (IsVerify(c.command) || VerifiesAfter(c.command)) {
      EXPECT_TRUE(HasLineStarting(log, "Verified ")) << "no verdict after a retry";
    }
    return;
  }

  EXPECT_EQ(o.exit_status, 1);
  std::vector<std::string> errors;
  for (const auto& line : log) {
    // A Verify that read everything yet found a difference says so in its own line.
    if (StartsWith(line, "Error: ") || line == "Orvane is not found!" ||
        StartsWith(line, "Verify failed: "))
      errors.push_back(line);
  }
  ASSERT_EQ(errors.size(), 1u) << "expected one error line";
  // In a user's words: one byte count at most, no command codes or the code's own names.
  const std::string& words = errors.front();
  EXPECT_LE(Occurrences(words, "bytes"), 1u) << words;
  for (const char* internal : {"cmd", "Error()", "::", "_"})
    EXPECT_EQ(words.find(internal), std::string::npos) << words;
  // A write that verifies may have written everything; its verify then failed after it.
  const bool written = VerifiesAfter(c.command) && HasLineStarting(log, "Write size ");
  if (written) {
    const auto write_done = std::find_if(log.begin(), log.end(), [](const std::string& line) {
      return StartsWith(line, "Write size ");
    });
    EXPECT_TRUE(write_done < std::find(log.begin(), log.end(), errors.front()))
        << "an error in a write that says it is done";
  }
  for (const char* success : {"Read size ", "Write size ", "Verified "}) {
    if (written && std::string_view(success) == "Write size ")
      continue;
    EXPECT_FALSE(HasLineStarting(log, success)) << "a success line: " << success;
  }
  if (c.command == Command::Detect) {
    EXPECT_FALSE(o.title_shown) << "a title after a failed Detect";
  }
  // "Erasing is done." belongs to a finished erase only: in a Write, before its "Writing...".
  const auto done = std::find(log.begin(), log.end(), "Erasing is done.");
  if (done != log.end()) {
    EXPECT_TRUE(IsWrite(c.command)) << "an erase that failed says it is done";
    const auto writing = std::find(log.begin(), log.end(), "Writing...");
    const auto error = std::find(log.begin(), log.end(), errors.front());
    EXPECT_TRUE(done < writing && writing < error) << "the erase failed yet says it is done";
  }
  if (IsVerify(c.command) && StartsWith(c.fault, "flip@")) {
    EXPECT_TRUE(StartsWith(errors.front(), "Verify failed: 1 of ")) << errors.front();
  }
  if (c.lies()) {
    // Caught by the verify, at the first byte the programmer did not keep.
    const auto& before = OnSram(c.command) ? o.sram_before : o.rom_before;
    const auto kept = ExpectedWrite(c, before, WriteLength(c.command));
    std::size_t wrong = 0;
    while (wrong < kept.size() && kept[wrong] == Image()[wrong % Image().size()])
      ++wrong;
    ASSERT_LT(wrong, kept.size()) << "the lie left the memory as written";
    EXPECT_TRUE(StartsWith(errors.front(), "Verify failed: ")) << errors.front();
    EXPECT_TRUE(errors.front().ends_with("the first at " + HexAddress(wrong) + "."))
        << errors.front();
  }
  if (c.fault == MissingFile) {
    EXPECT_TRUE(StartsWith(errors.front(), "Error: cannot read the file: "));
    EXPECT_FALSE(HasLineStarting(log, "Erasing")) << "an erase for a file that cannot be read";
  }

  const std::size_t n = written ? WriteLength(c.command) : Reached(errors.front());
  EXPECT_EQ(n % BlockSize, 0u);
  ExpectChangedAsFarAsItGot(c, o, n);
  if (IsRead(c.command)) {
    ExpectDumpHolds(c, o, n);
  }
}

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << CommandName(c.command) << " with " << c.fault;
}

namespace {

class MatrixPrinter final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo& info) override {
    // The parameter as PrintTo shows it: "ReadRom with unplug@3".
    if (!info.value_param())
      return;
    const std::string param = info.value_param();
    const auto with = param.find(" with ");
    if (with == std::string::npos)
      return;
    const std::string command = param.substr(0, with);
    std::string fault = param.substr(with + 6);
    fault = fault.substr(0, fault.find('@'));
    std::string way = info.name();
    way = way.substr(0, way.find('/'));
    Cell& cell = cells_[way][fault][command];
    ++cell.tried;
    if (info.result()->Passed())
      ++cell.held;
    if (info.result()->Skipped())
      ++cell.skipped;
  }

  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    int total = 0;
    for (const auto& [way, faults] : cells_)
      for (const auto& [fault, commands] : faults)
        for (const auto& [command, cell] : commands)
          total += cell.tried;
    if (total < 2)
      return;
    for (const auto& [way, faults] : cells_) {
      int tried = 0, held = 0;
      std::printf("\n### Fault matrix, %s: cases held / cases tried\n\n", way.c_str());
      std::printf("| %-13s |", "fault");
      for (const Command command : kCommands)
        std::printf(" %s |", CommandName(command));
      std::printf(" %7s |\n|---------------|", "all");
      for (const Command command : kCommands)
        std::printf("%s|", std::string(std::string(CommandName(command)).size() + 2, '-').c_str());
      std::printf("---------|\n");
      for (const auto& [fault, commands] : faults) {
        int row_tried = 0, row_held = 0;
        std::printf("| %-13s |", fault.c_str());
        for (const Command command : kCommands) {
          const int width = static_cast<int>(std::string(CommandName(command)).size());
          const auto found = commands.find(CommandName(command));
          if (found == commands.end()) {
            std::printf(" %*s |", width, "-");
            continue;
          }
          const Cell& cell = found->second;
          row_tried += cell.tried;
          row_held += cell.held;
          const std::string text = std::to_string(cell.held) + "/" + std::to_string(cell.tried);
          std::printf(" %*s |", width, text.c_str());
        }
        std::printf(" %7s |\n",
                    (std::to_string(row_held) + "/" + std::to_string(row_tried)).c_str());
        tried += row_tried;
        held += row_held;
      }
      std::printf("\n%s: %d cases tried, %d held\n", way.c_str(), tried, held);
    }
  }

 private:
  struct Cell {
    int tried = 0, held = 0, skipped = 0;
  };
  // way -> fault kind -> command -> counts
  std::map<std::string, std::map<std::string, std::map<std::string, Cell>>> cells_;
};

}  // namespace

void InstallMatrixPrinter() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new MatrixPrinter);
}

const std::vector<std::uint8_t>& Image() {
  static const auto image = testing::Pattern(ImageSize, 5);
  return image;
}

const std::vector<std::uint8_t>& SramBefore() {
  static const auto sram = testing::Pattern(SramSize, 200);
  return sram;
}

std::vector<std::uint8_t> Bytes(std::span<const std::uint8_t> bytes) {
  return {bytes.begin(), bytes.end()};
}

std::string WriteCaseFile(const FaultCase& c, const std::filesystem::path& dir,
                          std::span<const std::uint8_t> rom, std::span<const std::uint8_t> sram) {
  const auto bytes = IsVerify(c.command) && !OnSram(c.command) ? rom
                     : c.command == Command::VerifySram        ? sram
                                                               : std::span(Image());
  testing::WriteAll(dir / "image.bin", bytes);
  return (dir / (c.fault == MissingFile ? "missing.bin" : "image.bin")).string();
}

std::optional<std::vector<std::uint8_t>> ReadIfExists(const std::filesystem::path& path) {
  if (!std::filesystem::exists(path))
    return std::nullopt;
  return testing::ReadAll(path);
}

void RecordBackups(const std::filesystem::path& folder, Outcome& o) {
  if (!std::filesystem::is_directory(folder))
    return;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().filename() != "index.json")
      o.backups.push_back(testing::ReadAll(entry.path()));
  }
}

void RecordDump(const std::filesystem::path& path, Outcome& o) {
  o.dump_path = path.string();
  o.dump = ReadIfExists(path);
  o.partial = ReadIfExists(path.string() + ".partial");
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
    if (entry.path().extension() == ".tmp")
      o.temporary_left = true;
  }
}

namespace {

FaultPlan PlanOf(const FaultCase& c) {
  FaultPlan plan;
  if (c.fault != MissingFile) {
    EXPECT_TRUE(plan.Add(c.fault)) << c.fault;
  }
  return plan;
}

std::shared_ptr<Cartridge> CartridgeWithSramBefore() {
  auto cartridge = std::make_shared<Cartridge>();
  cartridge->WriteSram(0, SramBefore());
  return cartridge;
}

std::unique_ptr<Transport> MakeReplug(std::shared_ptr<Cartridge> cartridge, Clock& clock,
                                      FaultPlan faults, ReplugTransport*& made) {
  auto replug = std::make_unique<ReplugTransport>(
      std::make_unique<EmulatorTransport>(std::move(cartridge), clock, std::move(faults)));
  made = replug.get();
  return replug;
}

}  // namespace

EmulatedCase::EmulatedCase(const FaultCase& c)
    : cartridge(CartridgeWithSramBefore()),
      open_path(WriteCaseFile(c, dir.path(), cartridge->rom(), cartridge->sram())),
      save_path((dir / "dump.bin").string()),
      backup_folder(dir / "backups"),
      link(MakeReplug(cartridge, clock, PlanOf(c), plugged)) {}

void EmulatedCase::RecordBefore(Outcome& o) const {
  o.rom_before = Bytes(cartridge->rom());
  o.sram_before = Bytes(cartridge->sram());
}

void EmulatedCase::RecordAfter(Outcome& o) const {
  o.rom_after = Bytes(cartridge->rom());
  o.sram_after = Bytes(cartridge->sram());
  RecordDump(save_path, o);
  RecordBackups(backup_folder, o);
  o.counters = static_cast<EmulatorTransport&>(*plugged->current).model().counters();
}

void EmulatedCase::Replug() {
  plugged->current = std::make_unique<EmulatorTransport>(cartridge, clock);
}

}  // namespace orvane::faults

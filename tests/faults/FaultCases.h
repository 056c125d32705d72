#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "emulator/Cartridge.h"
#include "emulator/ProgrammerModel.h"
#include "link/ProgrammerLink.h"
#include "link/Transport.h"
#include "platform/Clock.h"
#include "tests/support/Fixture.h"

namespace orvane::faults {

// The commands a fault can meet, each with the inputs the suite gives it.
enum class Command {
  Detect,
  ReadRom,   // 16384 bytes: the title block and 8 blocks
  ReadSram,  // 8192 bytes: the title block and 4 blocks
  WriteRomAutoErase,
  WriteRom,   // without Auto Erase
  WriteSram,  // with Auto Erase: the SRAM is cleared first
  EraseRom,
  EraseSram,
  VerifyRom,        // against a file of the whole ROM as it is
  VerifySram,       // against a file of the whole SRAM as it is
  WriteRomVerify,   // with Auto Erase, then the written bytes read back and compared
  WriteSramVerify,  // likewise on the SRAM
  ReadRomVote,      // ReadRom with each block read twice, and voted on where the reads differ
  VerifyRomVote,    // VerifyRom likewise
};

const char* CommandName(Command command);
bool IsRead(Command command);
bool IsWrite(Command command);
bool IsVerify(Command command);
bool OnSram(Command command);
// A write that reads its bytes back after it (orvane-cli's write --verify).
bool VerifiesAfter(Command command);
// A read or verify whose reads vote (orvane-cli's --vote).
bool Votes(Command command);
// Whether the window can run it: it has no verify after a write.
bool InWindow(Command command);

// The file every write is given; a ROM write lays it down 512 times.
inline constexpr std::size_t ImageSize = 8192;
// The "fault" that is not the programmer's: the write's file cannot be read.
inline constexpr char MissingFile[] = "missing-file";

// The file every write is given (ImageSize bytes).
const std::vector<std::uint8_t>& Image();
// An SRAM that is neither blank nor the image, so every change to it shows.
const std::vector<std::uint8_t>& SramBefore();
std::vector<std::uint8_t> Bytes(std::span<const std::uint8_t> bytes);
// Whether a line of `log` starts with `prefix`.
bool HasLineStarting(const std::vector<std::string>& log, const std::string& prefix);

// Forwards to whichever transport is plugged in: the next command runs on the same link after
// the faulty programmer has been replaced by a working one.
class ReplugTransport final : public Transport {
 public:
  explicit ReplugTransport(std::unique_ptr<Transport> first) : current(std::move(first)) {}
  OpenResult Open() override { return current->Open(); }
  TransferResult Write(std::span<const std::uint8_t> bytes) override {
    return current->Write(bytes);
  }
  TransferResult Read(std::span<std::uint8_t> bytes) override { return current->Read(bytes); }
  std::unique_ptr<Transport> current;
};

struct FaultCase {
  std::string fault;  // in orvane-cli's --fault form, or MissingFile
  Command command;
  // False for a flipped bit in a Read: a dump cannot tell it from data (a Verify can); and for
  // a write the programmer lies about, when nothing reads it back.
  bool detectable() const;
  // A block write the programmer acknowledged but did not (wholly) program.
  bool lies() const;
  // True for a short read in a Read's or a Verify's block loop: the retry gets over it.
  bool recovered() const;
};

// Every fault against every command it can meet, at block counts that hit it early, in the
// middle and at the last transfer.
std::vector<FaultCase> AllFaultCases();

// A test name: "ReadRom_unplug_3".
std::string CaseName(const FaultCase& c);

// What one run of a command under a fault left behind, however it was run. A write was given
// Image().
struct Outcome {
  int exit_status = -1;  // as orvane-cli exits: 0 done, 3 doubtful, 1 anything else
  bool ended_idle = false;
  std::vector<std::string> log;  // the log lines, the title lines left out
  bool title_shown = false;
  std::vector<std::uint8_t> rom_before, rom_after, sram_before, sram_after;
  std::string dump_path;                             // where a dump goes
  std::optional<std::vector<std::uint8_t>> dump;     // the dump file, when one exists
  std::optional<std::vector<std::uint8_t>> partial;  // the dump's ".partial" file, likewise
  bool temporary_left = false;                       // a temporary file was left beside the dump
  bool next_command_works = false;
  // What reached the chip, whatever it kept (a busy flash drops blocks); in this process only.
  std::optional<ChipCounters> counters;
  std::vector<std::vector<std::uint8_t>> backups;  // the backup files the command left
};

// Writes into `dir` the file a case's command is given: the image for a write, the memory as
// it is (`rom` or `sram`) for a verify. Returns the path to give the command, which for
// MissingFile names no file.
std::string WriteCaseFile(const FaultCase& c, const std::filesystem::path& dir,
                          std::span<const std::uint8_t> rom, std::span<const std::uint8_t> sram);

// The contents of `path`, or nothing when there is no such file.
std::optional<std::vector<std::uint8_t>> ReadIfExists(const std::filesystem::path& path);
// Records the dump file at `path`, its ".partial" beside it and whether a temporary file was
// left in its folder.
void RecordDump(const std::filesystem::path& path, Outcome& o);
// Records the backups kept in `folder` (the files beside the index).
void RecordBackups(const std::filesystem::path& folder, Outcome& o);

// One case on the emulated programmer in this process, on a virtual clock: a cartridge whose
// SRAM holds SramBefore(), behind the case's faults, on a link whose programmer can be
// replaced by a working one; the case's file, and the path a dump goes to, in a folder of its
// own.
struct EmulatedCase {
  explicit EmulatedCase(const FaultCase& c);
  // What the cartridge holds before the command.
  void RecordBefore(Outcome& o) const;
  // What the cartridge holds after it, and the dump file.
  void RecordAfter(Outcome& o) const;
  // The faulty programmer replaced by a working one, for the next command.
  void Replug();

  testing::TempDir dir;
  VirtualClock clock;
  std::shared_ptr<Cartridge> cartridge;
  std::string open_path;                // the file a write or verify is given
  std::string save_path;                // where a dump goes
  std::filesystem::path backup_folder;  // where the command keeps its backups
  ReplugTransport* plugged;             // owned by link
  ProgrammerLink link;
};

// Checks with GoogleTest everything a fault must not cost: an error line and no success line,
// exit status 1, the idle state, a working next command, the cartridge changed only as far as
// the command got, a failed dump's blocks received kept apart from its target.
void ExpectHeld(const FaultCase& c, const Outcome& outcome);

void PrintTo(const FaultCase& c, std::ostream* out);

// Adds to GoogleTest's listeners one that counts the matrix's cases as they end and, when a
// run held more than one, prints the matrix at the end: for each fault and command, the cases
// that held and the cases tried, for each way the cases were run.
void InstallMatrixPrinter();

}  // namespace orvane::faults

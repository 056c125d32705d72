#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/BlockRecord.h"
#include "commands/CommandConsole.h"
#include "commands/LinkTestReport.h"
#include "commands/TestPattern.h"
#include "link/ProgrammerLink.h"
#include "platform/Checksum.h"
#include "platform/Clock.h"

namespace orvane {

// How a command ended, for front ends that report it (exit statuses).
enum class CommandResult {
  Done,       // did its work
  NotFound,   // the programmer could not be opened, or did not answer
  Failed,     // a transfer or file error
  Cancelled,  // stopped by CancelRequested
  NoFile,     // the user chose no file
  Mismatch,   // Verify: the cartridge does not hold the file
  Doubtful,   // a voted Read or Verify ran to its end, but no majority decided some bytes
};

// What a command did, as a value the front ends read (the log is for people). Every command
// fills it, from its start to its end: `bytes` and `total` move while it runs.
struct CommandReport {
  CommandResult result = CommandResult::Failed;
  std::int64_t total = 0;  // the bytes the command sets out to move, once it knows
  std::int64_t bytes = 0;  // the bytes read, written or compared
  // Empty when Done; otherwise what went wrong in plain words a user reads.
  std::string error;
  std::optional<ChecksumValues> sums;  // Read: of the complete file; Verify: of the bytes read
  std::optional<std::int64_t> first_difference;  // Verify: the lowest address that differs
  std::int64_t differing = 0;                    // Verify: how many bytes differ
  std::optional<std::string> partial_path;       // a Read that failed: where its bytes were kept
  // Write: the file's bytes it laid down and the path they came from, for a verify after it.
  std::shared_ptr<const std::vector<std::uint8_t>> written;
  std::string written_path;
  // Verify and a voted Read: one record per block reached, in address order (the block map).
  std::vector<BlockRecord> blocks;
  // Verify: the bytes compared, as read back and as the file lays them down, from address 0
  // (the block map's hex diff of a block). An SRAM image's last block is its file's bytes only.
  std::shared_ptr<const std::vector<std::uint8_t>> read_back;
  std::shared_ptr<const std::vector<std::uint8_t>> expected;
  std::string compared_path;  // Verify: the file compared, as the log names it
  // The cartridge's title as the command last read it: a programmer plugged back in must show
  // the same one.
  std::optional<std::string> title;
  // A voted Read or Verify: the bytes no majority of the reads decided, adjacent ones merged.
  std::vector<AddressRange> unstable;
  // The link test: its figures, as far as it got.
  std::optional<LinkTestReport> link_test;
};

// What a command runs against; all of it lives for the whole run.
struct CommandContext {
  ProgrammerLink& link;
  CommandConsole& console;
  Clock& clock;
  CommandReport report{};  // reset by the command frame at each command's start
  TestPattern pattern{};   // the run's one loopback generator: never seeded, as rand() is not
  // Where the backups taken before a change go; empty: the user's (platform/DataFolder).
  std::filesystem::path backup_folder{};
  LinkTestSettings link_test_settings{};  // the link test's rounds and address
};

// The commands. Each runs from busy to idle state on the calling thread and returns the result
// it leaves in `context.report`.
CommandResult RunDetect(CommandContext& context);
// Raises ConvertError (after returning to the idle state) when the dump size is not a number.
CommandResult RunDump(CommandContext& context);
CommandResult RunErase(CommandContext& context);
CommandResult RunProgram(CommandContext& context);
// Reads the ROM (or the SRAM) back and compares it with the chosen file, laid out as Write
// lays it down.
CommandResult RunVerify(CommandContext& context);
// Verifies what the Write that just ran laid down (`report.written`): the bytes written, not a
// second read of their file, which a pipe could not give again.
CommandResult RunVerifyWritten(CommandContext& context);

// Writes a backup back to the memory it came from (the console's OperationType must be it),
// erasing the ROM first, and verifies it. The backup is the file ChooseOpenFile gives: its
// name or a path, refused unless its index lists it unchanged.
CommandResult RunRestore(CommandContext& context);

// Tests the link and the cartridge without writing to it: loopback rounds of fixed, walking and
// random patterns, then a timed read of the same ROM blocks twice (context.link_test_settings).
// Done when all came back clean; Failed with the verdict (link or cartridge) otherwise.
CommandResult RunLinkTest(CommandContext& context);

// Reads the title block, shows the title, keeps it in report.title and returns it. Raises
// TransferError.
std::string ReadCartridgeTitle(CommandContext& context);

}  // namespace orvane

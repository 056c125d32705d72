#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "commands/CommandConsole.h"
#include "link/ProgrammerLink.h"
#include "platform/Checksum.h"
#include "platform/Clock.h"

namespace orvane {

// What a command moved, for front ends that report more than the log (the terminal's
// checksums, speed and machine-readable results). Filled only when the context carries one;
// the log is the same either way.
struct CommandReport {
  std::int64_t total = 0;              // the bytes the command sets out to move, once it knows
  std::int64_t bytes = 0;              // the bytes read, written or compared
  std::optional<ChecksumValues> sums;  // Read: of the file's bytes; Verify: of the bytes read
  std::optional<std::int64_t> first_difference;  // Verify: the lowest address that differs
  std::int64_t differing = 0;                    // Verify: how many bytes differ
};

// What a command runs against; all of it lives for the whole run.
struct CommandContext {
  ProgrammerLink& link;
  CommandConsole& console;
  Clock& clock;
  CommandReport* report = nullptr;
};

// How a command ended, for front ends that report it (exit statuses). The log says the rest.
enum class CommandResult {
  Done,       // did its work
  NotFound,   // the programmer could not be opened, or did not answer
  Failed,     // a transfer or file error
  Cancelled,  // stopped by CancelRequested
  NoFile,     // the user chose no file
  Mismatch,   // Verify: the cartridge does not hold the file
};

// The commands. Each runs from busy to idle state on the calling thread.
CommandResult RunDetect(CommandContext& context);
// Raises ConvertError (after returning to the idle state) when the dump size is not a number.
CommandResult RunDump(CommandContext& context);
CommandResult RunErase(CommandContext& context);
CommandResult RunProgram(CommandContext& context);
// Reads the ROM (or the SRAM) back and compares it with the chosen file, laid out as Write
// lays it down.
CommandResult RunVerify(CommandContext& context);

// Reads the title block, shows the title and returns it. Raises TransferError.
std::string ReadCartridgeTitle(CommandContext& context);

}  // namespace orvane

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "link/ProgrammerLink.h"
#include "platform/Checksum.h"

namespace orvane {

// "<what>, after <reached> bytes": how a transfer that stopped is told.
std::string AfterBytes(const std::string& what, std::int64_t reached);

// The one way a command ends on an error: "Error: <line>", the notes that follow it, the
// status text cleared, the closing empty line, and the report's error. Returns Failed.
CommandResult FailCommand(CommandContext& context, const std::string& line,
                          const std::string& report_error,
                          const std::vector<std::string>& notes = {});
// The same for a transfer that stopped on `what` after `reached` bytes; the report's error is
// the line's.
CommandResult FailTransfer(CommandContext& context, const std::string& what, std::int64_t reached);

// "CRC32: <hex>" and "SHA-256: <hex>", the lines that give a run of bytes' sums.
void LogChecksums(LogSink& log, const ChecksumValues& sums);

}  // namespace orvane

#pragma once

#include <cstdint>
#include <string>

#include "commands/Commands.h"
#include "platform/Files.h"

namespace orvane {

// The frame every command runs in: busy state and a cleared cancel flag on entry, the idle
// state on every way out (an exception included).
class CommandFrame {
 public:
  explicit CommandFrame(CommandConsole& console);
  ~CommandFrame();
  CommandFrame(const CommandFrame&) = delete;
  CommandFrame& operator=(const CommandFrame&) = delete;

 private:
  CommandConsole& console_;
};

// "Error: <what failed>, after <reached> bytes" — the one line a failed transfer leaves.
void LogTransferError(CommandConsole& console, const TransferError& error, std::int64_t reached);

// "Error: cannot read the file: <why>" and the closing empty line.
void LogUnreadableFile(CommandConsole& console, const FileData& file);

// "CRC32: <hex>" and "SHA-256: <hex>", the lines that give a run of bytes' sums.
void LogChecksums(LogSink& log, const ChecksumValues& sums);

// Records the bytes a command moved, when the front end asked for a report.
void ReportBytes(CommandContext& context, std::int64_t bytes);

// The current time as log lines show it.
std::string TimeText(const Clock& clock);

// n / (total / 100) on integers, as the progress bar is driven; 0 where total / 100 is 0
// (totals under 100 bytes are one block: the only pass starts at 0).
int ProgressPercent(std::int64_t n, std::int64_t total);

}  // namespace orvane

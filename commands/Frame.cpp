#include "commands/Frame.h"

#include "commands/CancelRequested.h"
#include "platform/Text.h"

namespace orvane {

CommandFrame::CommandFrame(CommandConsole& console) : console_(console) {
  console_.SetBusyState();
  CancelRequested = false;
}

CommandFrame::~CommandFrame() {
  console_.SetIdleState();
}

void LogTransferError(CommandConsole& console, const TransferError& error, std::int64_t reached) {
  console.AddLogLine("Error: " + std::string(error.what()) + ", after " + std::to_string(reached) +
                     " bytes");
}

void LogUnreadableFile(CommandConsole& console, const FileData& file) {
  console.AddLogLine("Error: cannot read the file: " + file.error);
  console.AddLogLine("");
}

void LogChecksums(LogSink& log, const ChecksumValues& sums) {
  log.AddLogLine("CRC32: " + sums.crc32);
  log.AddLogLine("SHA-256: " + sums.sha256);
}

void ReportBytes(CommandContext& context, std::int64_t bytes) {
  if (context.report)
    context.report->bytes = bytes;
}

std::string TimeText(const Clock& clock) {
  return LongTimeText(clock.WallTime());
}

int ProgressPercent(std::int64_t n, std::int64_t total) {
  const std::int64_t step = total / 100;
  if (step <= 0)
    return 0;
  return static_cast<int>(n / step);
}

}  // namespace orvane

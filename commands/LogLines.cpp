#include "commands/LogLines.h"

namespace orvane {

std::string AfterBytes(const std::string& what, std::int64_t reached) {
  return what + ", after " + std::to_string(reached) + " bytes";
}

CommandResult FailCommand(CommandContext& context, const std::string& line,
                          const std::string& report_error, const std::vector<std::string>& notes) {
  CommandConsole& console = context.console;
  console.AddLogLine("Error: " + line);
  for (const auto& note : notes)
    console.AddLogLine(note);
  console.SetStatusText("");
  console.AddLogLine("");
  context.report.result = CommandResult::Failed;
  context.report.error = report_error;
  return CommandResult::Failed;
}

CommandResult FailTransfer(CommandContext& context, const std::string& what, std::int64_t reached) {
  const std::string line = AfterBytes(what, reached);
  return FailCommand(context, line, line);
}

void LogChecksums(LogSink& log, const ChecksumValues& sums) {
  log.AddLogLine("CRC32: " + sums.crc32);
  log.AddLogLine("SHA-256: " + sums.sha256);
}

}  // namespace orvane

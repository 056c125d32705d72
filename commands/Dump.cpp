#include "commands/CancelRequested.h"
#include "commands/Commands.h"
#include "commands/Frame.h"
#include "commands/ProposedName.h"
#include "platform/Convert.h"
#include "platform/Files.h"

namespace orvane {

namespace {

// Reads `size` bytes (whole blocks) from address 0 into `file`, summing what the file receives
// when a report asks for it. Returns the count reached, or nothing after logging the error that
// stopped it.
std::optional<std::int64_t> ReadBlocks(CommandContext& context, OutputFile& file,
                                       std::int64_t size) {
  CommandConsole& console = context.console;
  ProgrammerLink& link = context.link;
  // Counted in 64 bits: a typed size near the 32-bit limit must not wrap the count.
  std::int64_t n = 0;
  std::optional<Checksum> sums;
  if (context.report) {
    const auto block = static_cast<std::int64_t>(BlockSize);
    context.report->total = size <= 0 ? 0 : (size + block - 1) / block * block;
    sums.emplace();
  }
  try {
    link.SetAddress(0);
    while (n < size && !CancelRequested) {
      console.SetProgress(ProgressPercent(n, size));
      console.SetStatusText(std::to_string(n) + " bytes");
      console.PumpEvents();
      link.ReceiveBlock(console.OperationType() == 0 ? cmdReadRom : cmdReadSram, link.BlockBuffer);
      if (!file.Write(link.BlockBuffer)) {
        console.AddLogLine("Error: writing the file failed: " + file.error() + ", after " +
                           std::to_string(n) + " bytes");
        ReportBytes(context, n);
        return std::nullopt;
      }
      if (sums)
        sums->Update(link.BlockBuffer);
      n += static_cast<std::int64_t>(BlockSize);
    }
  } catch (const TransferError& error) {
    ReportBytes(context, n);
    LogTransferError(console, error, n);
    return std::nullopt;
  }
  ReportBytes(context, n);
  if (!file.Close()) {
    console.AddLogLine("Error: closing the file failed: " + file.error());
    return std::nullopt;
  }
  if (sums)
    context.report->sums = sums->Values();
  return n;
}

}  // namespace

CommandResult RunDump(CommandContext& context) {
  CommandConsole& console = context.console;
  ProgrammerLink& link = context.link;
  CommandFrame frame(console);
  const std::int32_t size = StrToInt(console.DumpSizeText());
  console.SetProgress(0);
  console.SetProgressColor(ReadColor);
  if (!link.OpenProgrammer(console))
    return CommandResult::NotFound;

  CommandResult result = CommandResult::Failed;
  std::string title;
  try {
    title = ReadCartridgeTitle(context);
  } catch (const TransferError& error) {
    LogTransferError(console, error, 0);
    console.AddLogLine("");
    return CommandResult::Failed;
  }
  const auto path = console.ChooseSaveFile(ProposedFileName(title, console.OperationType()));
  if (!path) {
    console.AddLogLine("You should save file.");
    console.AddLogLine("");
    return CommandResult::NoFile;
  }
  console.AddLogLine("Reading...");
  const bool existed = FileExists(*path);
  OutputFile file(*path);
  if (!file.is_open()) {
    // Nothing is read into a file that cannot take it.
    console.AddLogLine(existed ? "Error: file cannot be written: " + file.error()
                               : "Error: file is not exists");
  } else {
    console.AddLogLine("Save file: " + *path);
    console.AddLogLine("Time: " + TimeText(context.clock));
    if (const auto n = ReadBlocks(context, file, size)) {
      console.AddLogLine("Read size " + std::to_string(*n) + " is done.");
      console.SetStatusText("");
      console.AddLogLine("Time: " + TimeText(context.clock));
      result = *n < size ? CommandResult::Cancelled : CommandResult::Done;
    } else {
      console.SetStatusText("");
      console.AddLogLine("");
      return CommandResult::Failed;
    }
  }
  console.SetProgress(100);
  console.AddLogLine("");
  return result;
}

}  // namespace orvane

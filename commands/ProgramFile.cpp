#include <cstdint>

#include "commands/CancelRequested.h"
#include "commands/Commands.h"
#include "commands/Erase.h"
#include "commands/Frame.h"
#include "commands/ImageLayout.h"

namespace orvane {

namespace {

// The write loop keeps `n`, the count sent, current even when a transfer raises.
void SendImage(CommandContext& context, const ImageLayout& layout, std::int64_t& n) {
  CommandConsole& console = context.console;
  const std::uint8_t code = layout.rom() ? cmdWriteRom : cmdWriteSram;
  std::array<std::uint8_t, BlockSize> block{};
  while (n < layout.size() && !CancelRequested) {
    console.SetProgress(ProgressPercent(n, layout.size()));
    console.SetStatusText(std::to_string(n) + " bytes");
    console.PumpEvents();
    layout.Block(n, block);
    context.link.SendBlock(code, block);
    n += static_cast<std::int64_t>(BlockSize);
  }
}

}  // namespace

CommandResult RunProgram(CommandContext& context) {
  CommandConsole& console = context.console;
  ProgrammerLink& link = context.link;
  CommandFrame frame(console);
  const auto path = console.ChooseOpenFile();
  if (!path)
    return CommandResult::NoFile;
  console.AddLogLine("Open file: " + *path);
  if (!link.OpenProgrammer(console)) {
    console.AddLogLine("");
    return CommandResult::NotFound;
  }
  console.AddLogLine("Time is " + TimeText(context.clock));

  // The file is read before anything touches the cartridge: a file that cannot be read must
  // never cost an erase. The operation type is taken once: the busy state keeps it from
  // changing.
  const int operation_type = console.OperationType();
  const FileData file = ReadImageFile(*path, operation_type);
  if (!file.ok()) {
    LogUnreadableFile(console, file);
    return CommandResult::Failed;
  }
  const ImageLayout layout(file.bytes, operation_type);
  if (context.report)
    context.report->total = layout.size();

  if (console.AutoErase()) {
    const CommandResult erased = EraseProcedure(context);
    // An erase that did not happen leaves the flash unfit to program: writing stops here.
    if (erased == CommandResult::NotFound || erased == CommandResult::Failed) {
      console.AddLogLine("");
      return erased;
    }
  }

  console.SetProgress(0);
  console.SetProgressColor(WriteColor);
  console.AddLogLine("Writing...");
  std::int64_t n = 0;
  try {
    link.SetAddress(0);
    SendImage(context, layout, n);
  } catch (const TransferError& error) {
    ReportBytes(context, n);
    LogTransferError(console, error, n);
    console.SetStatusText("");
    console.AddLogLine("");
    return CommandResult::Failed;
  }
  ReportBytes(context, n);
  console.AddLogLine("Write size " + std::to_string(n) + " is done.");
  console.SetStatusText("");
  console.SetProgress(100);
  console.AddLogLine("Time is " + TimeText(context.clock));
  console.AddLogLine("");
  return n < layout.size() ? CommandResult::Cancelled : CommandResult::Done;
}

}  // namespace orvane

#include "commands/BlockLoop.h"
#include "commands/Commands.h"
#include "commands/DumpFile.h"
#include "commands/Frame.h"
#include "commands/LogLines.h"
#include "commands/ProposedName.h"
#include "commands/QueuedBlockLoop.h"
#include "commands/TimeText.h"
#include "platform/Convert.h"

namespace orvane {

namespace {

std::string Holds(std::int64_t n, std::int64_t total) {
  return std::to_string(n) + " of " + std::to_string(total) + " bytes";
}

// The file could not take the dump: nothing is read into it.
CommandResult RefuseTarget(CommandContext& context, const std::string& path, const DumpFile& file) {
  CommandConsole& console = context.console;
  console.AddLogLine(file.existed() ? "Error: file cannot be written: " + file.error()
                                    : "Error: file is not exists");
  console.SetProgress(100);
  console.AddLogLine("");
  return EndCommand(context, CommandResult::Failed, "cannot write " + path + ": " + file.error());
}

}  // namespace

CommandResult RunDump(CommandContext& context) {
  CommandConsole& console = context.console;
  ProgrammerLink& link = context.link;
  CommandFrame frame(context);
  const std::int32_t size = StrToInt(console.DumpSizeText());
  console.SetProgress(0);
  console.SetProgressColor(ReadColor);
  if (!link.OpenProgrammer(console))
    return ProgrammerNotFound(context);

  std::string title;
  try {
    title = ReadCartridgeTitle(context);
  } catch (const TransferError& error) {
    return FailTransfer(context, error.what(), 0);
  }
  const Memory memory = console.OperationType();
  const auto path = console.ChooseSaveFile(ProposedFileName(title, memory));
  if (!path) {
    console.AddLogLine("You should save file.");
    console.AddLogLine("");
    return EndCommand(context, CommandResult::NoFile, "no file was chosen to save the dump in");
  }
  console.AddLogLine("Reading...");
  DumpFile file(*path);
  if (!file.is_open())
    return RefuseTarget(context, *path, file);

  console.AddLogLine("Save file: " + *path);
  console.AddLogLine("Time: " + TimeText(context.clock));
  const auto block_size = static_cast<std::int64_t>(BlockSize);
  const std::int64_t total =
      size <= 0 ? 0 : (std::int64_t{size} + block_size - 1) / block_size * block_size;
  context.report.total = total;
  const std::uint8_t code = memory == Memory::Rom ? cmdReadRom : cmdReadSram;
  Checksum sums;
  const BlockPass pass =
      ReadBlocks(context, size, code, [&](std::int64_t, auto block) -> std::optional<std::string> {
        if (!file.Write(block))
          return "writing the file failed: " + file.error();
        sums.Update(block);
        return std::optional<std::string>();
      });
  const std::int64_t n = pass.reached;
  if (pass.failure) {
    // What was read is kept apart: the target stays as it was.
    const auto partial = n > 0 ? file.KeepPartial() : std::nullopt;
    context.report.partial_path = partial;
    std::vector<std::string> notes;
    std::string report_error = AfterBytes(*pass.failure, n) + ": the dump holds " + Holds(n, total);
    if (partial) {
      notes.push_back("The " + std::to_string(n) + " bytes read are kept in " + *partial);
      report_error += ", kept in " + *partial;
    }
    return FailCommand(context, AfterBytes(*pass.failure, n), report_error, notes);
  }
  if (!file.Commit()) {
    const std::string line = "saving the file failed: " + file.error();
    return FailCommand(context, line, line);
  }
  console.AddLogLine("Read size " + std::to_string(n) + " is done.");
  console.SetStatusText("");
  console.AddLogLine("Time: " + TimeText(context.clock));
  console.SetProgress(100);
  console.AddLogLine("");
  if (n < size)
    return EndCommand(context, CommandResult::Cancelled,
                      "cancelled: the file holds " + Holds(n, total));
  // Only a whole dump has sums: a part's could pass for the whole one's.
  context.report.sums = sums.Values();
  return EndCommand(context, CommandResult::Done);
}

}  // namespace orvane

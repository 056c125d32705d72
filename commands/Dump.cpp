#include <filesystem>
#include <system_error>

#include "commands/BlockLoop.h"
#include "commands/Commands.h"
#include "commands/DumpFile.h"
#include "commands/Frame.h"
#include "commands/LogLines.h"
#include "commands/ProposedName.h"
#include "commands/QueuedBlockLoop.h"
#include "commands/ResumeDump.h"
#include "commands/TimeText.h"
#include "commands/VotedRead.h"
#include "platform/Convert.h"
#include "platform/Paths.h"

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
  const auto resume = console.ResumePath();
  const std::optional<ResumeFiles> files =
      resume ? std::optional(ResumeFilesFor(*resume)) : std::nullopt;
  const auto path = files ? std::optional(files->target)
                          : console.ChooseSaveFile(ProposedFileName(title, memory));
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
  const bool voted = console.ReadTwice();
  Checksum sums;
  std::int64_t from = 0;
  if (files) {
    const ResumePoint point = ContinueDump(context, files->kept, total, code, file, sums);
    // Nothing is kept or changed: the file stays for a resume on the right cartridge.
    if (point.failure)
      return FailCommand(context, *point.failure, *point.failure);
    from = point.from;
  }
  const auto keep =
      [&](std::int64_t,
          std::span<const std::uint8_t, BlockSize> bytes) -> std::optional<std::string> {
    if (!file.Write(bytes))
      return "writing the file failed: " + file.error();
    sums.Update(bytes);
    return std::nullopt;
  };
  // A voted read reads each block again where it must: one block at a time.
  const BlockPass pass = voted ? MoveBlocks(
                                     context, size,
                                     [&](std::int64_t n) -> std::optional<std::string> {
                                       const ReadOfBlock block = ReadBlock(link, code, n, true);
                                       RecordBlock(context.report, n, block);
                                       return keep(n, block.bytes);
                                     },
                                     from)
                               : ReadBlocks(context, size, code, keep, from);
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
  // The file now holds all the partial did.
  if (files && files->kept != files->target) {
    std::error_code ignored;
    std::filesystem::remove(PathFromUtf8(files->kept), ignored);
  }
  console.AddLogLine("Read size " + std::to_string(n) + " is done.");
  if (voted)
    LogVotes(console, context.report);
  console.SetStatusText("");
  console.AddLogLine("Time: " + TimeText(context.clock));
  console.SetProgress(100);
  console.AddLogLine("");
  if (n < size)
    return EndCommand(context, CommandResult::Cancelled,
                      "cancelled: the file holds " + Holds(n, total));
  // Only a whole dump has sums: a part's could pass for the whole one's.
  context.report.sums = sums.Values();
  if (!context.report.unstable.empty())
    return EndCommand(context, CommandResult::Doubtful, DoubtfulText(context.report, "dump"));
  return EndCommand(context, CommandResult::Done);
}

}  // namespace orvane

#include <algorithm>
#include <array>
#include <cstdint>

#include "commands/Backup.h"
#include "commands/BlockLoop.h"
#include "commands/Commands.h"
#include "commands/Erase.h"
#include "commands/Frame.h"
#include "commands/ImageLayout.h"
#include "commands/ImageSteps.h"
#include "commands/LogLines.h"
#include "commands/TimeText.h"
#include "platform/Text.h"

namespace orvane {

CommandResult WriteImage(CommandContext& context,
                         const std::shared_ptr<const std::vector<std::uint8_t>>& image,
                         const std::string& path, Memory memory, bool erase) {
  CommandConsole& console = context.console;
  ProgrammerLink& link = context.link;
  const ImageLayout layout(*image, memory);
  context.report.total = layout.size();

  // A backup that is due but failed stops the command before anything reaches the chip.
  if (BackupDue(console, memory, erase) && !TakeBackup(context, memory))
    return context.report.result;

  if (erase) {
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
  const std::uint8_t code = layout.rom() ? cmdWriteRom : cmdWriteSram;
  std::array<std::uint8_t, BlockSize> block{};
  // Read back before a resume: the SRAM and an erased flash hold exactly the blocks sent. Flash
  // programmed without an erase holds the bytes sent ANDed with what was there: no bit set that
  // the block sent had clear.
  const bool exact = !layout.rom() || erase;
  std::array<std::uint8_t, BlockSize> sent{};
  const PassedBlocks passed{layout.rom() ? cmdReadRom : cmdReadSram,
                            [&](std::int64_t n, std::span<const std::uint8_t, BlockSize> read) {
                              layout.Block(n, sent);
                              return std::equal(read.begin(), read.end(), sent.begin(),
                                                [&](auto got, auto want) {
                                                  return exact ? got == want : (got & ~want) == 0;
                                                });
                            }};
  const BlockPass pass = MoveBlocks(
      context, layout.size(),
      [&](std::int64_t n) {
        layout.Block(n, block);
        link.SendBlock(code, block);
        return std::optional<std::string>();
      },
      0, &passed);
  const std::int64_t n = pass.reached;
  const std::string stopped = "the write stopped at " + HexAddress(static_cast<std::uint64_t>(n));
  if (pass.failure)
    return FailCommand(context, AfterBytes(*pass.failure, n), stopped + ": " + *pass.failure);
  console.AddLogLine("Write size " + std::to_string(n) + " is done.");
  console.SetStatusText("");
  console.SetProgress(100);
  console.AddLogLine("Time is " + TimeText(context.clock));
  console.AddLogLine("");
  if (n < layout.size())
    return EndCommand(context, CommandResult::Cancelled, "cancelled: " + stopped);
  context.report.written = image;
  context.report.written_path = path;
  return EndCommand(context, CommandResult::Done);
}

CommandResult RunProgram(CommandContext& context) {
  CommandConsole& console = context.console;
  CommandFrame frame(context);
  const auto path = ChooseImageFile(context, "Open file: ");
  if (!path)
    return context.report.result;
  console.AddLogLine("Time is " + TimeText(context.clock));

  // The file is read before anything touches the cartridge: a file that cannot be read must
  // never cost an erase. The memory is taken once: the busy state keeps it from changing.
  const Memory memory = console.OperationType();
  const auto file = LoadImageFile(context, *path, memory);
  if (!file)
    return context.report.result;
  return WriteImage(context, file, *path, memory, console.AutoErase());
}

}  // namespace orvane

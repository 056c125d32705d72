#include <algorithm>
#include <cstdint>

#include "commands/CancelRequested.h"
#include "commands/Commands.h"
#include "commands/Erase.h"
#include "commands/Frame.h"
#include "platform/Files.h"

namespace orvane {

namespace {

// Every ROM write fills the whole flash: 4096 blocks.
constexpr std::int64_t RomFillSize = 0x800000;
constexpr std::int64_t RomProgressStep = RomFillSize / 100;  // 83886

// The block of file data at `offset`; bytes past the end of the data are 0xFF, the erased
// value, so they leave flash as it is.
void FillBlock(std::array<std::uint8_t, BlockSize>& block, const std::vector<std::uint8_t>& data,
               std::size_t offset) {
  block.fill(0xFF);
  if (offset < data.size()) {
    const std::size_t count = std::min(BlockSize, data.size() - offset);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), count, block.begin());
  }
}

// The write loops keep `n`, the count sent, current even when a transfer raises.
void SendRom(CommandContext& context, const std::vector<std::uint8_t>& data, std::int64_t& n,
             std::array<std::uint8_t, BlockSize>& block) {
  CommandConsole& console = context.console;
  std::size_t offset = 0;
  while (n < RomFillSize && !CancelRequested) {
    console.SetProgress(static_cast<int>(n / RomProgressStep));
    console.SetStatusText(std::to_string(n) + " bytes");
    console.PumpEvents();
    FillBlock(block, data, offset);
    context.link.SendBlock(cmdWriteRom, block);
    n += static_cast<std::int64_t>(BlockSize);
    offset += BlockSize;
    if (offset >= data.size())
      offset = 0;
  }
}

void SendSram(CommandContext& context, const std::vector<std::uint8_t>& data, std::int64_t& n,
              std::array<std::uint8_t, BlockSize>& block) {
  CommandConsole& console = context.console;
  const auto count = static_cast<std::int64_t>(data.size());
  while (n < count && !CancelRequested) {
    console.SetProgress(ProgressPercent(n, count));
    console.SetStatusText(std::to_string(n) + " bytes");
    console.PumpEvents();
    FillBlock(block, data, static_cast<std::size_t>(n));
    context.link.SendBlock(cmdWriteSram, block);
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
  // never cost an erase. A ROM write uses at most its first 8 MiB, so no more is read. The SRAM
  // takes the whole file, up to the largest image of this cartridge: reading without a bound
  // would exhaust memory on an endless file (a device such as /dev/zero).
  const bool rom = console.OperationType() == 0;
  constexpr auto kLargest = static_cast<std::size_t>(RomFillSize);
  FileData file = ReadFilePrefix(*path, rom ? kLargest : kLargest + 1);
  if (file.ok() && file.bytes.size() > kLargest)
    file.error = "larger than " + std::to_string(kLargest) + " bytes";
  if (!file.ok()) {
    console.AddLogLine("Error: cannot read the file: " + file.error);
    console.AddLogLine("");
    return CommandResult::Failed;
  }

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
  std::array<std::uint8_t, BlockSize> block{};
  try {
    link.SetAddress(0);
    // The operation type is taken once: the busy state keeps it from changing.
    if (rom) {
      SendRom(context, file.bytes, n, block);
    } else {
      SendSram(context, file.bytes, n, block);
    }
  } catch (const TransferError& error) {
    LogTransferError(console, error, n);
    console.SetStatusText("");
    console.AddLogLine("");
    return CommandResult::Failed;
  }
  const std::int64_t target = rom ? RomFillSize : static_cast<std::int64_t>(file.bytes.size());
  console.AddLogLine("Write size " + std::to_string(n) + " is done.");
  console.SetStatusText("");
  console.SetProgress(100);
  console.AddLogLine("Time is " + TimeText(context.clock));
  console.AddLogLine("");
  return n < target ? CommandResult::Cancelled : CommandResult::Done;
}

}  // namespace orvane

#include "commands/Erase.h"

#include <algorithm>

#include "commands/CancelRequested.h"
#include "commands/Frame.h"

namespace orvane {

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kTick{1000};

struct EraseKind {
  std::optional<std::uint8_t> code;
  int wait_seconds;
  bool poll;
};

EraseKind KindOf(int operation_type) {
  switch (operation_type) {
    case 0:
      return {cmdEraseRom, static_cast<int>(RomEraseWait.count()), true};
    case 1:
      return {cmdEraseSram, static_cast<int>(SramEraseWait.count()), false};
    default:
      return {std::nullopt, 0, false};
  }
}

bool BlockHoldsErasedByte(const std::array<std::uint8_t, BlockSize>& block) {
  return std::find(block.begin(), block.end(), 0xFF) != block.end();
}

// Polls until address 0 reads back an erased byte. False after the poll limit.
bool PollUntilErased(CommandContext& context) {
  ProgrammerLink& link = context.link;
  const int polls = static_cast<int>(RomErasePollLimit / kTick);
  for (int i = 0; i < polls && !CancelRequested; ++i) {
    context.clock.Sleep(kTick);
    context.console.PumpEvents();
    if (CancelRequested)
      break;
    link.SetAddress(0);
    link.ReceiveBlock(cmdReadRom, link.BlockBuffer);
    if (BlockHoldsErasedByte(link.BlockBuffer))
      return true;
  }
  return CancelRequested;
}

}  // namespace

CommandResult EraseProcedure(CommandContext& context) {
  CommandConsole& console = context.console;
  ProgrammerLink& link = context.link;
  CancelRequested = false;
  if (!link.OpenProgrammer(console))
    return CommandResult::NotFound;
  console.AddLogLine("Erasing...");
  console.SetProgress(0);
  console.SetProgressColor(EraseColor);
  link.PacketBuffer.fill(0);
  const EraseKind kind = KindOf(console.OperationType());
  try {
    if (kind.code)
      link.SendPacket(*kind.code, link.PacketBuffer);
    for (int i = 0; i < kind.wait_seconds && !CancelRequested; ++i) {
      context.clock.Sleep(kTick);
      console.SetProgress(i * 100 / kind.wait_seconds);
      console.PumpEvents();
    }
    if (kind.poll && !CancelRequested && !PollUntilErased(context)) {
      console.AddLogLine("Error: the ROM erase did not finish within " +
                         std::to_string(kind.wait_seconds + RomErasePollLimit.count()) +
                         " seconds");
      console.AddLogLine("");
      return CommandResult::Failed;
    }
  } catch (const TransferError& error) {
    LogTransferError(console, error, 0);
    console.AddLogLine("");
    return CommandResult::Failed;
  }
  const bool cancelled = CancelRequested;
  console.SetProgress(100);
  console.AddLogLine("Erasing is done.");
  console.AddLogLine("");
  return cancelled ? CommandResult::Cancelled : CommandResult::Done;
}

CommandResult RunErase(CommandContext& context) {
  CommandFrame frame(context.console);
  return EraseProcedure(context);
}

}  // namespace orvane

#include "commands/Erase.h"

#include <algorithm>
#include <array>
#include <span>

#include "commands/Backup.h"
#include "commands/CancelRequested.h"
#include "commands/Frame.h"
#include "commands/LogLines.h"

namespace orvane {

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kTick{1000};

struct EraseKind {
  std::uint8_t code;
  int wait_seconds;
  bool poll;
  const char* memory;  // as the report names it
};

EraseKind KindOf(Memory memory) {
  if (memory == Memory::Rom)
    return {cmdEraseRom, static_cast<int>(RomEraseWait.count()), true, "ROM"};
  return {cmdEraseSram, static_cast<int>(SramEraseWait.count()), false, "SRAM"};
}

bool BlockHoldsErasedByte(std::span<const std::uint8_t, BlockSize> block) {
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
    if (BlockHoldsErasedByte(link.ReceiveBlock(cmdReadRom)))
      return true;
  }
  return CancelRequested;
}

// The erase on a programmer already open.
CommandResult EraseOpenProgrammer(CommandContext& context) {
  CommandConsole& console = context.console;
  ProgrammerLink& link = context.link;
  console.AddLogLine("Erasing...");
  console.SetProgress(0);
  console.SetProgressColor(EraseColor);
  const EraseKind kind = KindOf(console.OperationType());
  const std::string unknown = std::string(": the ") + kind.memory + "'s state is unknown";
  try {
    link.SendPacket(kind.code, std::array<std::uint8_t, PacketSize>{});
    for (int i = 0; i < kind.wait_seconds && !CancelRequested; ++i) {
      context.clock.Sleep(kTick);
      console.SetProgress(i * 100 / kind.wait_seconds);
      console.PumpEvents();
    }
    if (kind.poll && !CancelRequested && !PollUntilErased(context)) {
      const std::string line = std::string("the ") + kind.memory + " erase did not finish within " +
                               std::to_string(kind.wait_seconds + RomErasePollLimit.count()) +
                               " seconds";
      return FailCommand(context, line, line + unknown);
    }
  } catch (const TransferError& error) {
    return FailCommand(context, error.what(), error.what() + unknown);
  }
  const bool cancelled = CancelRequested;
  console.SetProgress(100);
  console.AddLogLine("Erasing is done.");
  console.AddLogLine("");
  if (cancelled) {
    return EndCommand(
        context, CommandResult::Cancelled,
        std::string("cancelled: the ") + kind.memory + " erase did not finish" + unknown);
  }
  return EndCommand(context, CommandResult::Done);
}

}  // namespace

CommandResult EraseProcedure(CommandContext& context) {
  CancelRequested = false;
  if (!context.link.OpenProgrammer(context.console))
    return ProgrammerNotFound(context);
  return EraseOpenProgrammer(context);
}

CommandResult RunErase(CommandContext& context) {
  CommandFrame frame(context);
  const Memory memory = context.console.OperationType();
  if (!BackupDue(context.console, memory, true))
    return EraseProcedure(context);
  if (!context.link.OpenProgrammer(context.console))
    return ProgrammerNotFound(context);
  // A backup that is due but failed stops the erase before it is sent.
  if (!TakeBackup(context, memory))
    return context.report.result;
  return EraseOpenProgrammer(context);
}

}  // namespace orvane

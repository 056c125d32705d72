#include <algorithm>

#include "commands/Commands.h"
#include "commands/Frame.h"
#include "commands/TestPattern.h"
#include "platform/Text.h"

namespace orvane {

std::string ReadCartridgeTitle(CommandContext& context) {
  ProgrammerLink& link = context.link;
  link.SetAddress(TitleAddress);
  link.ReceiveBlock(cmdReadRom, link.BlockBuffer);
  std::string title(link.BlockBuffer.begin(),
                    link.BlockBuffer.begin() + static_cast<std::ptrdiff_t>(TitleLength));
  if (link.BlockBuffer[0] == 0xFF)
    title = "Empty";
  title = Trim(title);
  context.console.ShowTitle(title);
  return title;
}

CommandResult RunDetect(CommandContext& context) {
  CommandConsole& console = context.console;
  ProgrammerLink& link = context.link;
  CommandFrame frame(console);
  if (!link.OpenProgrammer(console))
    return CommandResult::NotFound;

  std::string sent;
  TestPattern& pattern = ProcessTestPattern();
  for (auto& byte : link.PacketBuffer) {
    byte = pattern.NextByte();
    sent += " " + HexByte(byte);
  }
  // A loopback that fails to move reads as a mismatch: the programmer did not answer.
  bool answered = true;
  try {
    link.SendPacket(cmdEchoLoad, link.PacketBuffer);
    link.ReceivePacket(cmdEchoRead, link.ReplyBuffer);
  } catch (const TransferError&) {
    answered = false;
  }
  std::string echoed;
  for (const auto byte : link.ReplyBuffer)
    echoed += " " + HexByte(byte);

  CommandResult result = CommandResult::NotFound;
  if (answered && sent == echoed) {
    console.AddLogLine("Orvane is present!");
    try {
      ReadCartridgeTitle(context);
      result = CommandResult::Done;
    } catch (const TransferError& error) {
      LogTransferError(console, error, 0);
      result = CommandResult::Failed;
    }
  } else {
    console.AddLogLine("Orvane is not found!");
  }
  console.AddLogLine("");
  return result;
}

}  // namespace orvane

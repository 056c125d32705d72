#include <algorithm>
#include <array>

#include "commands/Commands.h"
#include "commands/Frame.h"
#include "commands/LogLines.h"
#include "platform/Text.h"

namespace orvane {

std::string ReadCartridgeTitle(CommandContext& context) {
  ProgrammerLink& link = context.link;
  link.SetAddress(TitleAddress);
  const auto block = link.ReceiveBlock(cmdReadRom);
  std::string title(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(TitleLength));
  if (block[0] == 0xFF)
    title = "Empty";
  title = Trim(title);
  context.console.ShowTitle(title);
  context.report.title = title;
  return title;
}

CommandResult RunDetect(CommandContext& context) {
  CommandConsole& console = context.console;
  ProgrammerLink& link = context.link;
  CommandFrame frame(context);
  if (!link.OpenProgrammer(console))
    return ProgrammerNotFound(context);

  std::array<std::uint8_t, PacketSize> pattern{};
  std::string sent;
  for (auto& byte : pattern) {
    byte = context.pattern.NextByte();
    sent += " " + HexByte(byte);
  }
  // A loopback that fails to move reads as a mismatch: the programmer did not answer.
  std::string echoed;
  try {
    link.SendPacket(cmdEchoLoad, pattern);
    for (const auto byte : link.ReceivePacket(cmdEchoRead))
      echoed += " " + HexByte(byte);
  } catch (const TransferError&) {
    echoed.clear();
  }

  if (sent != echoed) {
    console.AddLogLine("Orvane is not found!");
    console.AddLogLine("");
    return EndCommand(context, CommandResult::NotFound,
                      "the programmer did not answer the loopback test");
  }
  console.AddLogLine("Orvane is present!");
  try {
    ReadCartridgeTitle(context);
  } catch (const TransferError& error) {
    return FailTransfer(context, error.what(), 0);
  }
  console.AddLogLine("");
  return EndCommand(context, CommandResult::Done);
}

}  // namespace orvane

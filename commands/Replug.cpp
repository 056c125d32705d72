#include "commands/Replug.h"

#include "commands/CancelRequested.h"
#include "platform/Text.h"

namespace orvane {

namespace {

// Slices of the wait, short enough that the window answers and Cancel is seen at once.
constexpr std::chrono::milliseconds kWaitSlice{100};

enum class Return { Back, NotBack, Cancelled };

Return WaitForProgrammer(CommandContext& context) {
  Clock& clock = context.clock;
  const auto start = clock.Now();
  auto next_poll = start + ReplugPoll;
  while (true) {
    context.console.PumpEvents();
    if (CancelRequested)
      return Return::Cancelled;
    const auto now = clock.Now();
    if (now >= next_poll) {
      if (context.link.transport().Open().ok())
        return Return::Back;
      next_poll += ReplugPoll;
    }
    if (now - start >= ReplugWait)
      return Return::NotBack;
    clock.Sleep(kWaitSlice);
  }
}

// What keeps the pass from resuming on the cartridge that came back, as a log line; none when
// it is the same one.
std::optional<std::string> Difference(CommandContext& context, std::int64_t reached,
                                      const PassedBlocks* passed) {
  const std::optional<std::string> before = context.report.title;
  const std::string title = ReadCartridgeTitle(context);
  if (before && *before != title)
    return "The programmer came back with another cartridge: \"" + title + "\", not \"" + *before +
           "\".";
  if (!passed)
    return std::nullopt;
  ProgrammerLink& link = context.link;
  link.SetAddress(0);
  const auto block_size = static_cast<std::int64_t>(BlockSize);
  for (std::int64_t n = 0; n < reached; n += block_size) {
    context.console.PumpEvents();
    if (!passed->holds(n, link.ReceiveBlock(passed->read_code)))
      return "The cartridge no longer " + passed->changed + " at " +
             HexAddress(static_cast<std::uint64_t>(n)) + ": nothing more is " + passed->stopped +
             ".";
  }
  return std::nullopt;
}

}  // namespace

ReplugOutcome AwaitSameCartridge(CommandContext& context, std::int64_t reached,
                                 const PassedBlocks* passed) {
  CommandConsole& console = context.console;
  console.AddLogLine("The programmer is gone: waiting up to " + std::to_string(ReplugWait.count()) +
                     " s for it to come back.");
  switch (WaitForProgrammer(context)) {
    case Return::Cancelled:
      return ReplugOutcome::Cancelled;
    case Return::NotBack:
      console.AddLogLine("The programmer did not come back within " +
                         std::to_string(ReplugWait.count()) + " s.");
      return ReplugOutcome::Failed;
    case Return::Back:
      break;
  }
  std::optional<std::string> difference;
  try {
    difference = Difference(context, reached, passed);
  } catch (const TransferError& error) {
    difference = std::string("The programmer came back, but ") + error.what() + ".";
  }
  if (difference) {
    console.AddLogLine(*difference);
    return ReplugOutcome::Failed;
  }
  console.AddLogLine("The programmer is back: resuming at " +
                     HexAddress(static_cast<std::uint64_t>(reached)) + ".");
  return ReplugOutcome::Resumed;
}

}  // namespace orvane

#include "commands/BlockLoop.h"

#include "commands/CancelRequested.h"
#include "commands/ProgressPercent.h"

namespace orvane {

BlockPass MoveBlocks(CommandContext& context, std::int64_t size, const BlockMove& move) {
  CommandConsole& console = context.console;
  BlockPass pass;
  // Counted in 64 bits: a typed size near the 32-bit limit must not wrap the count.
  std::int64_t& n = pass.reached;
  try {
    context.link.SetAddress(0);
    while (n < size && !CancelRequested) {
      context.report.bytes = n;
      console.SetProgress(ProgressPercent(n, size));
      console.SetStatusText(std::to_string(n) + " bytes");
      console.PumpEvents();
      if (auto failure = move(n)) {
        pass.failure = std::move(failure);
        break;
      }
      n += static_cast<std::int64_t>(BlockSize);
    }
  } catch (const TransferError& error) {
    pass.failure = error.what();
  }
  context.report.bytes = n;
  return pass;
}

}  // namespace orvane

#include "commands/BlockLoop.h"

#include <algorithm>

#include "commands/CancelRequested.h"
#include "commands/ProgressPercent.h"
#include "commands/Replug.h"
#include "platform/Text.h"

namespace orvane {

namespace {

// Whether the programmer is gone after `error`: it said so, or, once the retries are spent, it
// can no longer be opened. Opening anew for every retry would reset a device that only needs
// its block asked again.
bool Gone(ProgrammerLink& link, const TransferError& error, bool retries_spent) {
  if (error.status() == TransferStatus::NoDevice)
    return true;
  return retries_spent && !link.transport().Open().ok();
}

}  // namespace

BlockPass MoveBlocks(CommandContext& context, std::int64_t size, const BlockMove& move,
                     std::int64_t from, const PassedBlocks* passed,
                     std::optional<std::int64_t> until, const TransferError* failed) {
  CommandConsole& console = context.console;
  BlockPass pass;
  // Counted in 64 bits: a typed size near the 32-bit limit must not wrap the count.
  std::int64_t& n = pass.reached;
  n = from;
  std::int64_t shown = -1;
  int retries = 0;
  bool set_address = true;
  std::string block_error;  // the block's first failure: what the command reports in the end
  // After a failed transfer of block n: its retry, or the wait for a programmer gone. False when
  // the pass ends there.
  const auto recover = [&](const TransferError& error) {
    set_address = true;
    if (retries == 0)
      block_error = error.what();
    if (Gone(context.link, error, retries == BlockRetries)) {
      const ReplugOutcome back = AwaitSameCartridge(context, n, passed);
      if (back == ReplugOutcome::Failed)
        pass.failure = block_error;
      retries = 0;
      return back == ReplugOutcome::Resumed;
    }
    if (retries == BlockRetries) {
      pass.failure = block_error;
      return false;
    }
    ++retries;
    console.AddLogLine("Retrying the block at " + HexAddress(static_cast<std::uint64_t>(n)) + " (" +
                       std::to_string(retries) + " of " + std::to_string(BlockRetries) +
                       "): " + error.what());
    return true;
  };
  const std::int64_t end = until ? std::min(*until, size) : size;
  bool going = true;
  if (failed) {
    shown = n;  // the pass that failed showed it
    going = recover(*failed);
  }
  while (going && n < end && !CancelRequested) {
    context.report.bytes = n;
    if (shown != n) {
      console.SetProgress(ProgressPercent(n, size));
      console.SetStatusText(std::to_string(n) + " bytes");
      shown = n;
    }
    console.PumpEvents();
    try {
      if (set_address) {
        context.link.SetAddress(static_cast<std::uint32_t>(n));
        set_address = false;
      }
      if (auto failure = move(n)) {
        pass.failure = std::move(failure);
        break;
      }
      n += static_cast<std::int64_t>(BlockSize);
      retries = 0;
    } catch (const TransferError& error) {
      going = recover(error);
    }
  }
  context.report.bytes = n;
  return pass;
}

}  // namespace orvane

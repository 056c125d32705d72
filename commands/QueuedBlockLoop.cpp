#include "commands/QueuedBlockLoop.h"

#include <algorithm>
#include <vector>

#include "commands/CancelRequested.h"
#include "commands/ProgressPercent.h"
#include "link/QueuedReads.h"

namespace orvane {

namespace {

constexpr auto Block = static_cast<std::int64_t>(BlockSize);

// The first `blocks` blocks from address 0, read through `reads`, one after another.
std::vector<std::uint8_t> ReadFirst(CommandContext& context, QueuedReads& reads,
                                    std::int64_t blocks) {
  std::vector<std::uint8_t> bytes;
  context.link.SetAddress(0);
  std::int64_t submitted = 0;
  for (std::int64_t reaped = 0; reaped < blocks; ++reaped) {
    for (; submitted < blocks && !reads.full(); ++submitted)
      reads.Submit();
    const auto block = reads.Reap();
    bytes.insert(bytes.end(), block.begin(), block.end());
  }
  return bytes;
}

// MoveBlocks' pass from `from` with the reads kept submitted ahead. `link_failure` gets the
// transfer that failed, when one did (not the use of a block).
BlockPass ReadAhead(CommandContext& context, std::int64_t size, std::int64_t from,
                    QueuedReads& reads, const BlockUse& use,
                    std::optional<TransferError>& link_failure) {
  CommandConsole& console = context.console;
  BlockPass pass;
  std::int64_t& n = pass.reached;
  n = from;
  std::int64_t submitted = from;
  try {
    context.link.SetAddress(static_cast<std::uint32_t>(from));
    while (n < size && !(CancelRequested && reads.pending() == 0)) {
      context.report.bytes = n;
      console.SetProgress(ProgressPercent(n, size));
      console.SetStatusText(std::to_string(n) + " bytes");
      console.PumpEvents();
      // The block whose pump saw a cancel still moves, as in MoveBlocks; none after it is asked.
      for (; submitted < size && !reads.full() && (submitted == n || !CancelRequested);
           submitted += Block) {
        reads.Submit();
      }
      const auto block = reads.Reap();
      // The next exchange goes out before this block is used, so that the link works while the
      // host writes and sums; with one exchange at a time too, as its command follows the
      // whole answer before it all the same.
      if (submitted < size && !reads.full() && !CancelRequested) {
        reads.Submit();
        submitted += Block;
      }
      if (auto failure = use(n, block)) {
        pass.failure = std::move(failure);
        reads.Settle();
        break;
      }
      n += Block;
    }
  } catch (const TransferError& error) {
    pass.failure = error.what();
    link_failure = error;
    // The answers on their way are taken and dropped, so that none is read later as another
    // block's when the pass goes on one block at a time.
    reads.Settle();
  }
  reads.Drain();
  context.report.bytes = n;
  return pass;
}

}  // namespace

BlockPass ReadBlocks(CommandContext& context, std::int64_t size, std::uint8_t code,
                     const BlockUse& use, std::int64_t from, const PassedBlocks* passed) {
  const auto one_at_a_time = [&](std::int64_t start, const BlockUse& take,
                                 std::optional<std::int64_t> until = std::nullopt,
                                 const TransferError* failed = nullptr) {
    return MoveBlocks(
        context, size, [&](std::int64_t n) { return take(n, context.link.ReceiveBlock(code)); },
        start, passed, until, failed);
  };
  auto depth = static_cast<std::size_t>(
      std::clamp(context.console.QueueDepth(), 1, static_cast<int>(MaxQueueDepth)));
  if (size <= 0)
    return one_at_a_time(from, use);
  if (from != 0)
    depth = 1;
  std::int64_t start = from;

  Transport& transport = context.link.transport();
  if (depth > 1) {
    // The trial: the first blocks, one more than the depth so that the queue is refilled once
    // while full, are read one at a time as the dump's own, then again through the queue.
    const std::int64_t trial_end = std::min(static_cast<std::int64_t>(depth + 1) * Block, size);
    std::vector<std::uint8_t> single;
    const BlockPass first = one_at_a_time(
        0,
        [&](std::int64_t n, std::span<const std::uint8_t, BlockSize> block) {
          single.insert(single.end(), block.begin(), block.end());
          return use(n, block);
        },
        trial_end);
    if (first.failure || first.reached < trial_end || trial_end == size)
      return first;
    QueuedReads queued(transport, code, depth);
    const char* distrust = nullptr;
    try {
      if (ReadFirst(context, queued, first.reached / Block) != single)
        distrust = QueueMismatchLine;
    } catch (const TransferError&) {
      // A link that failed in the trial is not trusted with a queue; the dump goes on one
      // block at a time, with its retries, as if the trial had not been.
      queued.Settle();
      distrust = QueueFailedLine;
    }
    if (distrust) {
      context.console.AddLogLine(distrust);
      return one_at_a_time(trial_end, use);
    }
    start = trial_end;
  }
  QueuedReads reads(transport, code, depth);
  std::optional<TransferError> link_failure;
  const BlockPass pass = ReadAhead(context, size, start, reads, use, link_failure);
  if (!link_failure)
    return pass;
  // Its failed exchange was the block's first try: the retries and the wait go on from there.
  return one_at_a_time(pass.reached, use, std::nullopt, &*link_failure);
}

}  // namespace orvane

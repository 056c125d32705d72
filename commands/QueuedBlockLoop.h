#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "commands/BlockLoop.h"

namespace orvane {

// What a read does with block `n`, handed over in address order: returns what failed when
// something other than the link did (the file), or nothing.
using BlockUse = std::function<std::optional<std::string>(
    std::int64_t n, std::span<const std::uint8_t, BlockSize> block)>;

// The log line of a queue that read other bytes than single reads did.
inline constexpr const char* QueueMismatchLine =
    "Queued reads differ from single reads: reading one block at a time.";
// The log line of a queue whose trial reads failed.
inline constexpr const char* QueueFailedLine = "Queued reads failed: reading one block at a time.";

// The block loop of Read and Verify: the blocks of `size` read with `code` from address `from`,
// with the console's queue depth. Each round takes a block, submits the next exchange, and only
// then hands the block over, so that the link works while `use` does; at depth 1 that is one
// exchange on its way, whose command still follows the whole answer before it. A deeper queue
// is first tried: the first blocks (one more than the depth) are read one at a time (MoveBlocks)
// and handed over as the pass's own, then read again through the queue. When the two differ,
// or the queued reads fail, the log says so and the rest goes one at a time. A pass that does
// not start at 0 (a resumed dump) reads with depth 1. Progress, status text and the cancel test
// are MoveBlocks' per block handed over; a cancel stops submitting and hands over the blocks
// already on their way. A link failure lets the reads on their way end, drops them, and hands
// the block that failed to MoveBlocks as its first try: its retries, its wait for a programmer
// that went away (`passed` as MoveBlocks takes it), and its failure when they are spent.
BlockPass ReadBlocks(CommandContext& context, std::int64_t size, std::uint8_t code,
                     const BlockUse& use, std::int64_t from = 0,
                     const PassedBlocks* passed = nullptr);

}  // namespace orvane

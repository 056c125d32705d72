#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "commands/Commands.h"

namespace orvane {

// How a pass over the blocks ended.
struct BlockPass {
  std::int64_t reached = 0;            // the bytes moved
  std::optional<std::string> failure;  // what stopped it, in a user's words; none when it ran
                                       // to its end or Cancel stopped it
};

// Moves the block at address `n`; returns what failed when something other than the link did
// (the file), or nothing. A link failure raises TransferError.
using BlockMove = std::function<std::optional<std::string>(std::int64_t n)>;

// The one block loop of Read, Write and Verify: sets address 0, then per block of `size`:
// progress, status text "<n> bytes", event pump, the cancel test, the transfer, the next
// address. Keeps report.bytes at the count reached as it goes.
BlockPass MoveBlocks(CommandContext& context, std::int64_t size, const BlockMove& move);

}  // namespace orvane

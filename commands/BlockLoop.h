#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "commands/Commands.h"

namespace orvane {

// A block transfer that times out, comes back short or stalls is tried this many more times.
inline constexpr int BlockRetries = 3;
// How long a command waits for a programmer that went away mid-command, and how often it looks.
inline constexpr std::chrono::seconds ReplugWait{30};
inline constexpr std::chrono::milliseconds ReplugPoll{1000};

// How a pass over the blocks ended.
struct BlockPass {
  std::int64_t reached = 0;            // the bytes moved
  std::optional<std::string> failure;  // what stopped it, in a user's words; none when it ran
                                       // to its end or Cancel stopped it
};

// Moves the block at address `n`; returns what failed when something other than the link did
// (the file), or nothing. A link failure raises TransferError. A move has no effect before its
// transfer succeeded, so that a failed one can simply be made again.
using BlockMove = std::function<std::optional<std::string>(std::int64_t n)>;

// The blocks a pass has got through, as a cartridge plugged back in must still show them: how to
// read a block back, and whether block `n` reads as the pass left it (a write: as written; a
// verify: as compared). The pass resumes after a replug only when every one of them does.
struct PassedBlocks {
  std::uint8_t read_code = 0;
  std::function<bool(std::int64_t n, std::span<const std::uint8_t, BlockSize> read)> holds;
  // For the line that stops the pass: "The cartridge no longer <changed> at <address>: nothing
  // more is <stopped>."
  std::string changed = "holds what was written";
  std::string stopped = "written";
};

// The one block loop of Read, Write and Verify: sets the address `from` (a block boundary),
// then per block of `size`: progress, status text "<n> bytes", event pump, the cancel test,
// the transfer, the next address. Keeps report.bytes at the count reached as it goes.
// A failed transfer is retried BlockRetries times from its block's address; a programmer that
// went away is waited for (ReplugWait) and the pass resumes at its block once the same
// cartridge is back (the title, and `passed` when given, confirm it). With `until` (a block
// boundary) the pass stops there, the progress still counted against `size`. `failed` takes
// over from a pass whose transfer of the block at `from` failed so: that was its first try.
BlockPass MoveBlocks(CommandContext& context, std::int64_t size, const BlockMove& move,
                     std::int64_t from = 0, const PassedBlocks* passed = nullptr,
                     std::optional<std::int64_t> until = std::nullopt,
                     const TransferError* failed = nullptr);

}  // namespace orvane

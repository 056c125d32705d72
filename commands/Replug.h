#pragma once

#include <cstdint>

#include "commands/BlockLoop.h"

namespace orvane {

enum class ReplugOutcome {
  Resumed,    // the same cartridge is back: the pass goes on at its block
  Failed,     // not back in time, another cartridge, or not as left: the lines say which
  Cancelled,  // Cancel (or a signal) stopped the wait
};

// The programmer went away with the pass at `reached`: waits up to ReplugWait for it, pumping
// events, opening it about once every ReplugPoll; then reads the title, which must be the one
// the command read before (report.title), and with `passed` reads back the blocks before
// `reached`, which must read as the pass left them. Each step is one log line.
ReplugOutcome AwaitSameCartridge(CommandContext& context, std::int64_t reached,
                                 const PassedBlocks* passed);

}  // namespace orvane

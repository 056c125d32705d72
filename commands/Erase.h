#pragma once

#include <chrono>

#include "commands/Commands.h"

namespace orvane {

// The fixed waits after the erase command: the ROM's chip erase, the SRAM's clear.
inline constexpr std::chrono::seconds RomEraseWait{45};
inline constexpr std::chrono::seconds SramEraseWait{2};

// After the fixed wait the ROM is polled once a second for an erased (0xFF) byte at address 0.
// Flash chips of this size take up to a few minutes at worst for a chip erase; five minutes of
// polling on top of the 45-second wait is well past any healthy erase, so an erase still
// running then is reported as failed rather than waited on for ever.
inline constexpr std::chrono::seconds RomErasePollLimit{300};

// The erase procedure without the frame, as Write runs it before writing: opens the
// programmer, clears the cancel flag, logs its lines. Done or Cancelled when the write may go
// on; NotFound or Failed when it must not.
CommandResult EraseProcedure(CommandContext& context);

}  // namespace orvane

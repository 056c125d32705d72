#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "commands/Commands.h"

namespace orvane {

// The steps Write, Verify and Restore share, on an open programmer inside a command's frame.

// Lays `image` down on `memory` as Write does: the backup that is due, the erase when `erase`
// says so, then the blocks. Done leaves `report.written` and `written_path` (`path`) set.
CommandResult WriteImage(CommandContext& context,
                         const std::shared_ptr<const std::vector<std::uint8_t>>& image,
                         const std::string& path, Memory memory, bool erase);

// Reads the image's blocks back from address 0 and compares the image's own bytes; the log and
// the report say how it went. `path` names the image for the report (the block map).
CommandResult VerifyImage(CommandContext& context, std::span<const std::uint8_t> image,
                          Memory memory, const std::string& path);

}  // namespace orvane

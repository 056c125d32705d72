#pragma once

#include <string>
#include <vector>

#include "commands/Commands.h"
#include "map/BlockMap.h"

namespace orvane::map {

// The text a click on a cell shows: its hover text, then its block's hex diff, three lines to
// a 16-byte row that differs: the address and the bytes expected ("-"), the bytes read ("+"),
// and "^^" under each byte that differs. At most `max_rows` rows, then how many were left out.
std::vector<std::string> CellDiffLines(const BlockMap& map, const CommandReport& report,
                                       std::size_t index, std::size_t max_rows);

}  // namespace orvane::map

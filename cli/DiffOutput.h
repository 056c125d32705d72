#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "commands/Commands.h"

namespace orvane {

// The hex diff a Verify's report holds, at most `max_rows` rows: on a terminal (`colour`) the
// differing bytes in colour, expected green and read red; otherwise plain text with "^^" under
// them. Nothing when the report kept no bytes or they do not differ.
std::vector<std::string> VerifyDiffLines(const CommandReport& report, std::size_t max_rows,
                                         bool colour);

// Whether the diff on `stream` is to be coloured: a terminal, and NO_COLOR unset or empty.
bool ColourFor(std::FILE* stream);

}  // namespace orvane

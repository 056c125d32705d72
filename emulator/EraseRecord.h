#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// How the cartridge folder keeps a running ROM erase: its start, in milliseconds since the Unix
// epoch, in decimal, and a line break.
std::string EraseStartText(std::chrono::milliseconds start);

// The start in a record's text. Anything else (empty, signs, spaces, other characters, a number
// out of range) is no record: the file is outside input, left by any program or none.
std::optional<std::chrono::milliseconds> ParseEraseStart(std::string_view text);

}  // namespace orvane

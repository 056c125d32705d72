#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// The terminal's progress line: "1048576 of 8388608 bytes  12%  350.2 KiB/s  0:21 left".
// `seconds` is the time since the loop started; speed and time left are "--" until it has
// moved something in measurable time. Without a total only the count and the percent show.
std::string ProgressLine(std::int64_t bytes, std::int64_t total, int percent, double seconds);

// An erase's progress line, `seconds` after it started, for an erase with a fixed `wait`:
// "Erasing  42%  0:26 left" while it waits, then, while the chip is polled until it reports
// the erase done, "Erasing  97%  still waiting for the chip: 0:52 elapsed".
std::string EraseProgressLine(int percent, double seconds, double wait);

// The note that closes a command on stderr: "read: 8192 bytes in 0.25 s, 32.0 KiB/s", or
// "detect: 0.01 s" when it moved no bytes.
std::string ClosingNote(std::string_view command, std::int64_t bytes, double seconds);

}  // namespace orvane

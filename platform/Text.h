#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace orvane {

// Removes every character of code 0x20 or less from both ends.
std::string Trim(std::string_view text);

// The programmer's 8-bit text (cartridge titles) is taken as ISO-8859-1; this gives its UTF-8 form.
std::string Latin1ToUtf8(std::string_view text);

// A byte as two upper-case hexadecimal digits.
std::string HexByte(unsigned char value);

// A device address as "0x" and at least six upper-case hexadecimal digits: 0x000BB8.
std::string HexAddress(std::uint64_t address);

// The local time of `when` in the platform's long time format (the locale's %X).
std::string LongTimeText(std::time_t when);

// `when` in UTC through a strftime `format` ("%Y%m%d-%H%M%S"), the same in every locale.
std::string UtcTimeText(std::time_t when, const char* format);

}  // namespace orvane

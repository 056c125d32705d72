#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvane {

// Raised when a text is not an integer in the accepted form; its message is the one users see.
class ConvertError : public std::runtime_error {
 public:
  explicit ConvertError(std::string_view text);
};

// Text to signed 32-bit integer, in the run-time library's accepted form:
// leading blanks (space, tab) skipped, then either an optional sign and decimal digits, or a
// hexadecimal number after "$", "x" or "0x" (either case). Nothing may follow.
// Decimal values must lie in the signed 32-bit range. Hexadecimal values may use all 32 bits and
// are taken as the two's-complement bit pattern ("$FFFFFFFF" is -1), as the run-time library does;
// more than 32 bits is an error.
std::optional<std::int32_t> TryStrToInt(std::string_view text);

// As TryStrToInt, raising ConvertError ("'<text>' is not a valid integer value") on rejection.
std::int32_t StrToInt(std::string_view text);

}  // namespace orvane

#include "platform/Convert.h"

#include <algorithm>

namespace orvane {

namespace {

// The message is read as a C string (what()): a NUL in the text would end it early and lose
// its closing words, so NULs are shown as "?".
std::string Shown(std::string_view text) {
  std::string shown(text);
  std::replace(shown.begin(), shown.end(), '\0', '?');
  return shown;
}

}  // namespace

ConvertError::ConvertError(std::string_view text)
    : std::runtime_error("'" + Shown(text) + "' is not a valid integer value") {}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

std::optional<std::int32_t> ParseHex(std::string_view digits) {
  if (digits.empty())
    return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    const int d = HexDigit(c);
    if (d < 0 || value > 0x0FFFFFFFu)
      return std::nullopt;
    value = (value << 4) | static_cast<std::uint32_t>(d);
  }
  return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> ParseDecimal(std::string_view digits, bool negative) {
  if (digits.empty())
    return std::nullopt;
  // Accumulate as a magnitude; the negative side has room for one more.
  const std::uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
  std::uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9')
      return std::nullopt;
    const auto d = static_cast<std::uint32_t>(c - '0');
    if (value > (limit - d) / 10)
      return std::nullopt;
    value = value * 10 + d;
  }
  if (negative)
    return static_cast<std::int32_t>(0u - value);
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    ++i;
  std::string_view rest = text.substr(i);
  if (rest.empty())
    return std::nullopt;
  if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')
    return ParseHex(rest.substr(1));
  if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    return ParseHex(rest.substr(2));
  }
  bool negative = false;
  if (rest[0] == '+' || rest[0] == '-') {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  return ParseDecimal(rest, negative);
}

std::int32_t StrToInt(std::string_view text) {
  if (auto value = TryStrToInt(text))
    return *value;
  throw ConvertError(text);
}

}  // namespace orvane

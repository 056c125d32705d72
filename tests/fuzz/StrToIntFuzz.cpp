// The text-to-integer conversion against a second implementation built on std::from_chars.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Convert.h"

namespace {

bool IsHexIntroducer(std::string_view text, std::size_t& skip) {
  if (!text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X')) {
    skip = 1;
    return true;
  }
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    skip = 2;
    return true;
  }
  return false;
}

std::optional<std::uint64_t> Digits(std::string_view digits, int base) {
  // from_chars takes a sign where we do not; every accepted form starts with a digit.
  if (digits.empty() || digits[0] == '-' || digits[0] == '+')
    return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (error != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  return value;
}

std::optional<std::int32_t> Reference(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos)
    return std::nullopt;
  text.remove_prefix(start);
  std::size_t skip = 0;
  if (IsHexIntroducer(text, skip)) {
    const auto value = Digits(text.substr(skip), 16);
    if (!value || *value > 0xFFFFFFFFu)
      return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
  }
  const bool negative = text[0] == '-';
  if (text[0] == '-' || text[0] == '+')
    text.remove_prefix(1);
  const auto value = Digits(text, 10);
  if (!value || *value > (negative ? 0x80000000u : 0x7FFFFFFFu))
    return std::nullopt;
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(*value)
                                            : static_cast<std::int64_t>(*value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto got = orvane::TryStrToInt(text);
  if (got != Reference(text))
    std::abort();
  try {
    if (orvane::StrToInt(text) != got.value())
      std::abort();
  } catch (const orvane::ConvertError& error) {
    std::string shown(text);
    std::replace(shown.begin(), shown.end(), '\0', '?');
    if (got || error.what() != "'" + shown + "' is not a valid integer value")
      std::abort();
  }
  return 0;
}

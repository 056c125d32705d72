#include "emulator/EraseRecord.h"

#include <charconv>
#include <cstdint>

namespace orvane {

std::string EraseStartText(std::chrono::milliseconds start) {
  return std::to_string(start.count()) + "\n";
}

std::optional<std::chrono::milliseconds> ParseEraseStart(std::string_view text) {
  if (!text.empty() && text.back() == '\n')
    text.remove_suffix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return std::chrono::milliseconds(value);
}

}  // namespace orvane

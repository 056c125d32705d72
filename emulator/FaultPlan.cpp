#include "emulator/FaultPlan.h"

#include <charconv>
#include <cstdint>

namespace orvane {

namespace {

std::optional<std::size_t> ParseCount(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

const char* FaultPlan::Syntax() {
  return "unplug@N, timeout@N, short-read@N, flip@N, echo-corrupt, erase-stuck, one-channel";
}

bool FaultPlan::Add(std::string_view spec) {
  if (spec == "echo-corrupt")
    return echo_corrupt = true;
  if (spec == "erase-stuck")
    return erase_stuck = true;
  if (spec == "one-channel")
    return one_channel = true;
  const auto at = spec.find('@');
  if (at == std::string_view::npos)
    return false;
  const auto name = spec.substr(0, at);
  const auto count = ParseCount(spec.substr(at + 1));
  if (!count)
    return false;
  if (name == "unplug") {
    unplug_after = count;
  } else if (name == "timeout") {
    timeout_after = count;
  } else if (name == "short-read") {
    short_read_at = count;
  } else if (name == "flip") {
    flip_at = count;
  } else {
    return false;
  }
  return true;
}

std::size_t FaultState::AfterBlockRead(std::span<std::uint8_t> data) {
  const std::size_t index = block_reads_++;
  ++blocks_;
  if (plan_.flip_at && *plan_.flip_at == index && !data.empty()) {
    data[data.size() / 2] ^= 0x10;
  }
  if (plan_.short_read_at && *plan_.short_read_at == index)
    return data.size() / 2;
  return data.size();
}

}  // namespace orvane

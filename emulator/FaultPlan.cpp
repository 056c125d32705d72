#include "emulator/FaultPlan.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "link/Codes.h"

namespace orvane {

namespace {

constexpr std::array<FaultKind, 12> kKinds{{
    {"unplug@N", "the programmer is gone after N block transfers"},
    {"timeout@N", "it stops answering after N block transfers"},
    {"short-read@N", "block read N+1 comes back short"},
    {"flip@N", "one bit is flipped in block read N+1"},
    {"echo-corrupt", "one byte of every loopback answer is changed"},
    {"erase-stuck", "a ROM erase never finishes"},
    {"one-channel", "only the read channel opens"},
    {"write-lie@N", "block writes from transfer N on are acknowledged, nothing programmed"},
    {"partial-write@N:K", "block write N programs only its first K bytes"},
    {"timeout-once@N", "block transfer N+1 times out once, then it works"},
    {"replug@N:T", "unplugged after N block transfers, back T seconds later"},
    {"loose@ADDR", "one bit of the ROM byte at ADDR (or 0xADDR) reads at random"},
}};

std::optional<std::size_t> ParseCount(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// A ROM address: decimal, or hexadecimal after 0x.
std::optional<std::uint32_t> ParseAddress(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    return std::nullopt;
  return value;
}

// Of two thresholds, the one reached first.
void KeepEarliest(std::optional<std::size_t>& threshold, std::size_t count) {
  if (!threshold || count < *threshold)
    threshold = count;
}

}  // namespace

std::span<const FaultKind> FaultPlan::Kinds() {
  return kKinds;
}

std::string FaultPlan::Syntax() {
  std::string syntax;
  for (const FaultKind& kind : kKinds) {
    if (!syntax.empty())
      syntax += ", ";
    syntax += kind.form;
  }
  return syntax;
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
  if (name == "partial-write") {
    // N:K, K at most a block: a longer "partial" write would be a whole one.
    const auto rest = spec.substr(at + 1);
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos)
      return false;
    const auto block = ParseCount(rest.substr(0, colon));
    const auto kept = ParseCount(rest.substr(colon + 1));
    if (!block || !kept || *kept >= BlockSize)
      return false;
    partial_writes[*block] = *kept;
    return true;
  }
  if (name == "replug")
    return AddReplug(spec.substr(at + 1));
  if (name == "loose") {
    const auto address = ParseAddress(spec.substr(at + 1));
    if (address)
      loose_at.insert(*address);
    return address.has_value();
  }
  const auto count = ParseCount(spec.substr(at + 1));
  if (!count)
    return false;
  if (name == "write-lie") {
    KeepEarliest(write_lie_from, *count);
  } else if (name == "unplug") {
    KeepEarliest(unplug_after, *count);
  } else if (name == "timeout") {
    KeepEarliest(timeout_after, *count);
  } else if (name == "short-read") {
    short_reads_at.insert(*count);
  } else if (name == "flip") {
    flips_at.insert(*count);
  } else if (name == "timeout-once") {
    timeouts_once_at.insert(*count);
  } else {
    return false;
  }
  return true;
}

bool FaultPlan::AddReplug(std::string_view counts) {
  const auto colon = counts.find(':');
  if (colon == std::string_view::npos)
    return false;
  const auto after = ParseCount(counts.substr(0, colon));
  const auto back = ParseCount(counts.substr(colon + 1));
  // Longer than a day is no replug a test waits for, and would overflow the clock's sums.
  if (!after || !back || *back > 86400)
    return false;
  replugs.push_back({*after, std::chrono::seconds(static_cast<std::int64_t>(*back))});
  // In the order they are reached.
  std::stable_sort(replugs.begin(), replugs.end(),
                   [](const Replug& a, const Replug& b) { return a.after < b.after; });
  return true;
}

std::optional<std::chrono::seconds> FaultState::TakeReplug() {
  if (replugs_taken_ == plan_.replugs.size() || blocks_ < plan_.replugs[replugs_taken_].after)
    return std::nullopt;
  return plan_.replugs[replugs_taken_++].back;
}

std::size_t FaultState::AfterBlockRead(std::span<std::uint8_t> data) {
  const std::size_t index = block_reads_++;
  ++blocks_;
  if (plan_.flips_at.contains(index) && !data.empty()) {
    data[data.size() / 2] ^= 0x10;
  }
  if (plan_.short_reads_at.contains(index))
    return data.size() / 2;
  return data.size();
}

std::optional<std::size_t> FaultState::BeforeBlockWrite() {
  const std::size_t index = blocks_++;
  if (plan_.write_lie_from && index >= *plan_.write_lie_from)
    return 0;
  if (const auto partial = plan_.partial_writes.find(index); partial != plan_.partial_writes.end())
    return partial->second;
  return std::nullopt;
}

}  // namespace orvane

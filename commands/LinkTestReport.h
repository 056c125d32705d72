#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// What the link test is asked to do.
struct LinkTestSettings {
  int rounds = 64;            // passes over the set of loopback patterns
  std::uint32_t address = 0;  // where the timed ROM read starts
};

// The timed read covers this many blocks, twice.
inline constexpr int LinkTestReadBlocks = 64;
// The highest address its read may start at: the last 64 blocks of the 8 MiB ROM.
inline constexpr std::uint32_t LinkTestLastAddress = 0x800000 - LinkTestReadBlocks * 2048;

// Why the settings cannot be run (no round, a read past the ROM's end), or nothing.
std::optional<std::string> SettingsError(const LinkTestSettings& settings);

// One loopback pattern's count.
struct PatternErrors {
  std::string name;                // "zeros", "walking ones", ...
  std::int64_t exchanges = 0;      // packets sent and echoed
  std::int64_t bad_exchanges = 0;  // echoes that were not what was sent
  std::int64_t flipped_bits = 0;
};

// How often one bit position of a byte came back changed.
struct BitFlips {
  std::int64_t to_one = 0;   // sent 0, echoed 1
  std::int64_t to_zero = 0;  // sent 1, echoed 0
};

// Which side a fault is on: loopback errors point at the cable or the USB side, a clean
// loopback with reads that differ at the cartridge's contacts or its chip.
enum class LinkVerdict { Clean, Link, Cartridge };

// The link test's figures, as far as it got.
struct LinkTestReport {
  LinkTestSettings settings;
  int rounds_done = 0;
  std::vector<PatternErrors> patterns;
  std::array<BitFlips, 8> bits{};  // by bit position, 0 the lowest
  std::chrono::milliseconds median_round_trip{0};
  std::chrono::milliseconds worst_round_trip{0};
  std::int64_t read_bytes = 0;  // read in both passes together
  std::chrono::milliseconds read_time{0};
  std::optional<double> kib_per_second;  // none when the clock did not move during the reads
  std::int64_t unstable_bytes = 0;       // bytes the two reads disagree on
  std::int64_t unstable_blocks = 0;
  std::optional<std::int64_t> first_unstable;
  std::optional<std::string> failure;  // a transfer that failed, in a user's words
  LinkVerdict verdict = LinkVerdict::Clean;

  std::int64_t BadExchanges() const;
  std::int64_t Exchanges() const;
};

// "clean", "link", "cartridge": the verdict as scripts read it.
const char* VerdictName(LinkVerdict verdict);

}  // namespace orvane

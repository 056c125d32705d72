#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvane {

inline constexpr std::size_t HexDiffRowBytes = 16;

// One row of a hex diff: the bytes expected and the bytes read from `address` on (16, or fewer
// in a last row cut by the data's end).
struct HexDiffRow {
  std::int64_t address;
  std::vector<std::uint8_t> expected, read;
};

// The 16-byte rows in which `read` differs from `expected`, in address order, the first at
// `base_address`; no more than `max_rows`. Only the bytes both hold are compared (a read that
// stopped early is not a difference). When `left_out` is given it receives how many differing
// rows were not returned.
std::vector<HexDiffRow> HexDiffRows(std::span<const std::uint8_t> expected,
                                    std::span<const std::uint8_t> read, std::int64_t base_address,
                                    std::size_t max_rows, std::size_t* left_out);

// How the lines show a differing byte. Plain text puts "^^" under it in a line of its own, so
// it survives a pipe and grep; a terminal may instead wrap its digits in escape sequences.
struct HexDiffStyle {
  std::string expected_start;  // before a differing byte's digits in the expected line
  std::string read_start;      // the same in the read line
  std::string end;             // after the digits
  bool mark_line = true;       // a "differ" line with ^^ under each differing byte
};

// The rows as text: a heading, then per row "<address> expected ..", "<address> read ..", and
// (in plain text) "<address> differ ^^..", then how many rows were left out, if any.
std::vector<std::string> HexDiffLines(std::span<const HexDiffRow> rows, std::size_t left_out,
                                      const HexDiffStyle& style = {});

}  // namespace orvane

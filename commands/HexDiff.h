#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvane {

// One 16-byte row of a hex diff: where it starts, the bytes expected and the bytes read (the
// last row may be shorter). A byte differs where the two are unequal.
struct HexDiffRow {
  std::int64_t address;
  std::vector<std::uint8_t> expected, read;
};

inline constexpr std::size_t HexDiffRowBytes = 16;

// The rows of `expected` and `read` (compared over the shorter) that hold a difference, in
// address order, `base_address` being the address of their first byte; at most `max_rows`,
// with how many more rows differ in `left_out` (when not null).
std::vector<HexDiffRow> HexDiffRows(std::span<const std::uint8_t> expected,
                                    std::span<const std::uint8_t> read, std::int64_t base_address,
                                    std::size_t max_rows, std::size_t* left_out);

}  // namespace orvane

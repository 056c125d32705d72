#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvane {

// A capture's integers: written little-endian, read in the byte order its section states.

inline void AppendLittle(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The `size`-byte integer at `offset`, or nothing when the bytes end before it does.
inline std::optional<std::uint64_t> ReadNumber(std::span<const std::uint8_t> bytes,
                                               std::size_t offset, std::size_t size,
                                               bool big_endian) {
  if (offset > bytes.size() || bytes.size() - offset < size)
    return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t at = big_endian ? offset + i : offset + size - 1 - i;
    value = (value << 8) | bytes[at];
  }
  return value;
}

}  // namespace orvane

#pragma once

#include <array>
#include <cstdint>

namespace orvane::map {

// A 5x7 dot glyph: 7 rows from the top, bit 4 the leftmost dot.
using Glyph = std::array<std::uint8_t, 7>;

// The glyph of a printable ASCII character; '?' for any other byte.
const Glyph& GlyphOf(char c);

}  // namespace orvane::map

#pragma once

#include <cstdint>
#include <vector>

#include "map/BlockMap.h"

namespace orvane::map {

// A picture as 8-bit red, green, blue triples, row by row from the top left.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  Rgb At(int x, int y) const;
};

// The map drawn: the title and summary, the cells, the legend's swatches and labels.
Picture DrawMap(const BlockMap& map);

}  // namespace orvane::map

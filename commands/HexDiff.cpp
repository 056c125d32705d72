#include "commands/HexDiff.h"

#include <algorithm>

namespace orvane {

std::vector<HexDiffRow> HexDiffRows(std::span<const std::uint8_t> expected,
                                    std::span<const std::uint8_t> read, std::int64_t base_address,
                                    std::size_t max_rows, std::size_t* left_out) {
  std::vector<HexDiffRow> rows;
  std::size_t more = 0;
  const std::size_t size = std::min(expected.size(), read.size());
  for (std::size_t start = 0; start < size; start += HexDiffRowBytes) {
    const std::size_t length = std::min(HexDiffRowBytes, size - start);
    const auto want = expected.subspan(start, length);
    const auto got = read.subspan(start, length);
    if (std::equal(want.begin(), want.end(), got.begin()))
      continue;
    if (rows.size() == max_rows) {
      ++more;
      continue;
    }
    rows.push_back({base_address + static_cast<std::int64_t>(start),
                    std::vector<std::uint8_t>(want.begin(), want.end()),
                    std::vector<std::uint8_t>(got.begin(), got.end())});
  }
  if (left_out)
    *left_out = more;
  return rows;
}

}  // namespace orvane

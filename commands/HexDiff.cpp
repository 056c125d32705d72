#include "commands/HexDiff.h"

#include <algorithm>

#include "platform/Text.h"

namespace orvane {

namespace {

constexpr std::size_t kGroupBytes = 8;  // a wider gap after each 8 bytes, as hex dumps have

// The row's bytes as "00 01 .. 07  08 ..", each differing one passed through `mark`.
template <typename Mark>
std::string RowText(const HexDiffRow& row, Mark mark) {
  std::string text;
  for (std::size_t i = 0; i < row.read.size(); ++i) {
    if (i > 0)
      text += i % kGroupBytes == 0 ? "  " : " ";
    text += mark(i, row.expected[i] != row.read[i]);
  }
  return text;
}

std::string TrimmedRight(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

std::vector<HexDiffRow> HexDiffRows(std::span<const std::uint8_t> expected,
                                    std::span<const std::uint8_t> read, std::int64_t base_address,
                                    std::size_t max_rows, std::size_t* left_out) {
  const std::size_t size = std::min(expected.size(), read.size());
  std::vector<HexDiffRow> rows;
  std::size_t skipped = 0;
  for (std::size_t start = 0; start < size; start += HexDiffRowBytes) {
    const std::size_t count = std::min(HexDiffRowBytes, size - start);
    const auto want = expected.subspan(start, count);
    const auto got = read.subspan(start, count);
    if (std::equal(want.begin(), want.end(), got.begin()))
      continue;
    if (rows.size() == max_rows) {
      ++skipped;
      continue;
    }
    rows.push_back({base_address + static_cast<std::int64_t>(start),
                    std::vector<std::uint8_t>(want.begin(), want.end()),
                    std::vector<std::uint8_t>(got.begin(), got.end())});
  }
  if (left_out)
    *left_out = skipped;
  return rows;
}

std::vector<std::string> HexDiffLines(std::span<const HexDiffRow> rows, std::size_t left_out,
                                      const HexDiffStyle& style) {
  std::vector<std::string> lines;
  lines.push_back(std::string("Hex diff, 16 bytes a row, expected then read (") +
                  (style.mark_line ? "^^ under a byte that differs" : "differing bytes in colour") +
                  "):");
  for (const HexDiffRow& row : rows) {
    const std::string address = HexAddress(static_cast<std::uint64_t>(row.address));
    const auto shown = [&](const std::vector<std::uint8_t>& bytes, const std::string& start) {
      return RowText(row, [&](std::size_t i, bool differs) {
        const std::string digits = HexByte(bytes[i]);
        return differs ? start + digits + style.end : digits;
      });
    };
    lines.push_back(address + " expected " + shown(row.expected, style.expected_start));
    lines.push_back(address + " read     " + shown(row.read, style.read_start));
    if (style.mark_line) {
      lines.push_back(
          TrimmedRight(address + " differ   " + RowText(row, [](std::size_t, bool differs) {
                         return std::string(differs ? "^^" : "  ");
                       })));
    }
  }
  if (left_out > 0)
    lines.push_back(std::to_string(left_out) + " more differing row" + (left_out == 1 ? "" : "s") +
                    " not shown.");
  return lines;
}

}  // namespace orvane

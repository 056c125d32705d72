#include "map/CellDiff.h"

#include <algorithm>
#include <span>

#include "commands/HexDiff.h"
#include "platform/Text.h"

namespace orvane::map {

namespace {

std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes)
    text += " " + HexByte(byte);
  return text;
}

std::string Marks(const HexDiffRow& row) {
  std::string text;
  for (std::size_t i = 0; i < row.read.size(); ++i)
    text += row.read[i] == row.expected[i] ? "   " : " ^^";
  return text;
}

}  // namespace

std::vector<std::string> CellDiffLines(const BlockMap& map, const CommandReport& report,
                                       std::size_t index, std::size_t max_rows) {
  std::vector<std::string> lines{map.HoverText(index)};
  const Cell& cell = map.cells()[index];
  if (cell.state == CellState::NotReached || cell.differing == 0 || !report.read_back ||
      !report.expected)
    return lines;
  const AddressRange range = map.CellRange(index);
  const auto first = static_cast<std::size_t>(range.first);
  const auto kept = std::min(report.read_back->size(), report.expected->size());
  if (first >= kept)
    return lines;
  const std::size_t size = std::min(static_cast<std::size_t>(kBlockBytes), kept - first);
  const std::span<const std::uint8_t> read(report.read_back->data() + first, size);
  const std::span<const std::uint8_t> expected(report.expected->data() + first, size);
  std::size_t left_out = 0;
  const std::string indent(HexAddress(0).size(), ' ');
  for (const HexDiffRow& row : HexDiffRows(expected, read, range.first, max_rows, &left_out)) {
    lines.push_back(HexAddress(static_cast<std::uint64_t>(row.address)) + " -" +
                    HexBytes(row.expected));
    lines.push_back(indent + " +" + HexBytes(row.read));
    lines.push_back(indent + "  " + Marks(row));
  }
  if (left_out > 0)
    lines.push_back(std::to_string(left_out) +
                    (left_out == 1 ? " more row differs" : " more rows differ"));
  return lines;
}

}  // namespace orvane::map

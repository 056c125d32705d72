#include "map/BlockMap.h"

#include <algorithm>
#include <array>

#include "platform/Text.h"

namespace orvane::map {

namespace {

constexpr int kMargin = 8;
constexpr int kGap = 8;  // between the headings, the grid and the legend
constexpr int kRomPitch = 8;
constexpr int kSramPitch = 64;  // 4 cells: half as wide as the ROM's grid
constexpr int kSwatch = 7 * kTextScale;
constexpr int kSwatchGap = 3 * kTextScale;

constexpr Rgb kEqual{0x3C, 0xB0, 0x4A};
// Different, by how many bytes: 1, 2-16, 17-256, 257-2048.
constexpr std::array<Rgb, 4> kDifferent{Rgb{0xFF, 0xD0, 0x40}, Rgb{0xF5, 0x8A, 0x2A},
                                        Rgb{0xE0, 0x40, 0x20}, Rgb{0x90, 0x10, 0x10}};
constexpr std::array<std::int32_t, 3> kShadeLimits{1, 16, 256};  // the top of each but the last
constexpr Rgb kErased{0xB0, 0xC8, 0xE8};
constexpr Rgb kUnstable{0x8E, 0x44, 0xAD};
constexpr Rgb kNotReached{0x90, 0x90, 0x90};

constexpr std::array kLegend{
    LegendEntry{"equal", kEqual},
    LegendEntry{"1 byte differs", kDifferent[0]},
    LegendEntry{"2-16 bytes differ", kDifferent[1]},
    LegendEntry{"17-256 bytes differ", kDifferent[2]},
    LegendEntry{"257-2048 bytes differ", kDifferent[3]},
    LegendEntry{"erased (all 0xFF)", kErased},
    LegendEntry{"unstable (the vote)", kUnstable},
    LegendEntry{"not reached", kNotReached},
};

CellState StateOf(const BlockRecord& record) {
  if (record.unstable > 0)
    return CellState::Unstable;
  if (record.erased)
    return CellState::Erased;
  if (record.differing > 0)
    return CellState::Different;
  return CellState::Equal;
}

std::size_t CellCount(Memory memory) {
  return static_cast<std::size_t>((memory == Memory::Rom ? RomSize : SramSize) / BlockSize);
}

std::string MemoryName(Memory memory) {
  return memory == Memory::Rom ? "ROM" : "SRAM";
}

// The last part of a path, on either system's separators.
std::string FileName(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

// The lowest address where the bytes read part from the bytes expected.
std::optional<std::int64_t> FirstDifference(const CommandReport& report) {
  if (!report.read_back || !report.expected)
    return report.first_difference;
  const auto& read = *report.read_back;
  const auto& expected = *report.expected;
  const std::size_t size = std::min(read.size(), expected.size());
  const auto parted =
      std::mismatch(read.begin(), read.begin() + static_cast<long>(size), expected.begin());
  if (parted.first == read.begin() + static_cast<long>(size))
    return std::nullopt;
  return parted.first - read.begin();
}

}  // namespace

Rgb CellColor(CellState state, std::int32_t differing) {
  switch (state) {
    case CellState::Equal:
      return kEqual;
    case CellState::Different: {
      const auto shade = std::lower_bound(kShadeLimits.begin(), kShadeLimits.end(), differing);
      return kDifferent[static_cast<std::size_t>(shade - kShadeLimits.begin())];
    }
    case CellState::Erased:
      return kErased;
    case CellState::Unstable:
      return kUnstable;
    case CellState::NotReached:
      break;
  }
  return kNotReached;
}

std::span<const LegendEntry> Legend() {
  return kLegend;
}

std::string FitText(std::string_view text, std::size_t max_chars) {
  if (text.size() <= max_chars)
    return std::string(text);
  if (max_chars < 3)
    return std::string(max_chars, '.');
  return std::string(text.substr(0, max_chars - 3)) + "...";
}

BlockMap::BlockMap(const CommandReport& report, Memory memory)
    : memory_(memory),
      compared_(!report.compared_path.empty()),
      cells_(CellCount(memory)),
      first_difference_(FirstDifference(report)) {
  const std::size_t reached = std::min(report.blocks.size(), cells_.size());
  std::int64_t differing = 0;
  std::int64_t unstable = 0;
  for (std::size_t i = 0; i < reached; ++i) {
    const BlockRecord& record = report.blocks[i];
    Cell& cell = cells_[i];
    cell.state = StateOf(record);
    cell.differing = record.differing;
    cell.unstable = record.unstable;
    cell.voted = record.voted;
    differing += record.differing;
    unstable += record.unstable;
  }
  for (Cell& cell : cells_)
    cell.color = CellColor(cell.state, cell.differing);

  const bool compared = compared_;
  const bool voted = std::any_of(report.blocks.begin(), report.blocks.end(),
                                 [](const BlockRecord& record) { return record.voted; });
  title_ = MemoryName(memory) + ": " +
           (compared ? FileName(report.compared_path)
            : voted  ? "voted read"
                     : "read");
  if (reached == 0) {
    summary_ = "no block reached";
    return;
  }
  if (first_difference_) {
    summary_ = Count(differing, " byte differs", " bytes differ") + ", the first at " +
               HexAddress(static_cast<std::uint64_t>(*first_difference_));
  } else if (unstable > 0) {
    summary_ = Count(unstable, " byte", " bytes") + " unstable";
  } else {
    summary_ = compared ? "no byte differs" : "no byte unstable";
  }
  if (reached < cells_.size())
    summary_ += "; " +
                Count(static_cast<std::int64_t>(cells_.size() - reached), " block", " blocks") +
                " not reached";
}

int BlockMap::cell_pitch() const {
  return memory_ == Memory::Rom ? kRomPitch : kSramPitch;
}

int BlockMap::rows() const {
  return static_cast<int>((cells_.size() + kColumns - 1) / kColumns);
}

int BlockMap::width() const {
  return 2 * kMargin + kColumns * kRomPitch;
}

int BlockMap::grid_top() const {
  return kMargin + 2 * kLineHeight + kGap;
}

int BlockMap::legend_top() const {
  return grid_top() + rows() * cell_pitch() + kGap;
}

int BlockMap::height() const {
  return legend_top() + static_cast<int>(kLegend.size()) * kLineHeight + kMargin;
}

Box BlockMap::TitleBox() const {
  return {kMargin, kMargin, width() - 2 * kMargin, kLineHeight};
}

Box BlockMap::SummaryBox() const {
  return {kMargin, kMargin + kLineHeight, width() - 2 * kMargin, kLineHeight};
}

Box BlockMap::CellBox(std::size_t index) const {
  const int pitch = cell_pitch();
  const int column = static_cast<int>(index % kColumns);
  const int row = static_cast<int>(index / kColumns);
  return {kMargin + column * pitch, grid_top() + row * pitch, pitch - 1, pitch - 1};
}

Box BlockMap::LegendSwatch(std::size_t index) const {
  const int top = legend_top() + static_cast<int>(index) * kLineHeight;
  return {kMargin, top, kSwatch, kSwatch};
}

int BlockMap::LegendTextLeft() const {
  return kMargin + kSwatch + kSwatchGap;
}

std::optional<std::size_t> BlockMap::CellAt(int x, int y) const {
  const int pitch = cell_pitch();
  const int left = x - kMargin;
  const int top = y - grid_top();
  if (left < 0 || top < 0 || left >= kColumns * pitch)
    return std::nullopt;
  const auto index = static_cast<std::size_t>(top / pitch * kColumns + left / pitch);
  if (index >= cells_.size())
    return std::nullopt;
  return index;
}

AddressRange BlockMap::CellRange(std::size_t index) const {
  const auto first = static_cast<std::int64_t>(index) * kBlockBytes;
  return {first, first + kBlockBytes};
}

std::string BlockMap::HoverText(std::size_t index) const {
  const Cell& cell = cells_.at(index);
  const AddressRange range = CellRange(index);
  std::string text = HexAddress(static_cast<std::uint64_t>(range.first)) + "-" +
                     HexAddress(static_cast<std::uint64_t>(range.end - 1)) + ": ";
  switch (cell.state) {
    case CellState::NotReached:
      return text + "not reached";
    case CellState::Unstable:
      return text + Count(cell.unstable, " byte", " bytes") + " unstable";
    case CellState::Erased:
      text += "erased (all 0xFF), ";
      break;
    case CellState::Equal:
    case CellState::Different:
      break;
  }
  if (compared_)
    text += Count(cell.differing, " byte differs", " bytes differ");
  else
    text += cell.voted ? "" : "read alike";
  if (cell.voted)
    text += compared_ ? ", decided by a vote of the reads" : "decided by a vote of the reads";
  return text;
}

}  // namespace orvane::map

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/BlockRecord.h"
#include "commands/Commands.h"
#include "commands/Memory.h"

// The block map of a Verify or a voted Read, apart from any toolkit: one cell per 2048-byte
// block, its state and colour, the legend, the headings and where everything sits in the
// picture. The CLI's PNG and both windows draw from it.
namespace orvane::map {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

enum class CellState {
  Equal,       // every byte compared is the file's (a voted Read: decided)
  Different,   // some bytes differ from the file; shaded by how many
  Erased,      // every byte read is 0xFF
  Unstable,    // the vote could not decide some bytes
  NotReached,  // the command stopped (cancelled, failed) before it, or compared nothing there
};

struct Cell {
  CellState state = CellState::NotReached;
  std::int32_t differing = 0;
  std::int32_t unstable = 0;
  bool voted = false;
  Rgb color;
};

struct LegendEntry {
  std::string_view label;
  Rgb color;
};

// Pixels of the picture, from its top left corner.
struct Box {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

inline constexpr int kColumns = 64;  // cells per row
inline constexpr std::int64_t kBlockBytes = 2048;
inline constexpr Rgb kBackground{0xFF, 0xFF, 0xFF};
inline constexpr Rgb kInk{0x00, 0x00, 0x00};

// The text drawn: a 5x7 glyph in a 6x8 pitch, each of its dots `kTextScale` pixels square.
inline constexpr int kTextScale = 2;
inline constexpr int kGlyphAdvance = 6 * kTextScale;
inline constexpr int kLineHeight = 9 * kTextScale;

// The colour of a cell in this state, with this many bytes differing.
Rgb CellColor(CellState state, std::int32_t differing);
// The legend, in the order it is drawn: equal, the shades of different, erased, unstable,
// not reached.
std::span<const LegendEntry> Legend();

class BlockMap {
 public:
  // The map of what `report` holds for the memory it was run on: its blocks in address order
  // from address 0; the memory's blocks past them were not reached.
  BlockMap(const CommandReport& report, Memory memory);

  Memory memory() const { return memory_; }
  std::span<const Cell> cells() const { return cells_; }
  // The heading: the memory and what it was compared with ("ROM: game.vb").
  const std::string& title() const { return title_; }
  // The line under it: how many bytes differ and the first differing address, or why there
  // is nothing to say.
  const std::string& summary() const { return summary_; }
  std::optional<std::int64_t> first_difference() const { return first_difference_; }

  // The geometry: the picture's size, the cells' pitch (a cell is drawn one pixel smaller, so
  // neighbours stay apart) and where the headings, the grid and the legend sit.
  int width() const;
  int height() const;
  int cell_pitch() const;
  Box TitleBox() const;
  Box SummaryBox() const;
  Box CellBox(std::size_t index) const;
  // The swatch and the label's start of legend entry `index`.
  Box LegendSwatch(std::size_t index) const;
  int LegendTextLeft() const;

  // The cell at a point of the picture (its gaps belong to the cell left and above), if any.
  std::optional<std::size_t> CellAt(int x, int y) const;
  // What hovering a cell says: its address range and its count.
  std::string HoverText(std::size_t index) const;
  // The addresses [first, end) of a cell's block.
  AddressRange CellRange(std::size_t index) const;

 private:
  int grid_top() const;
  int rows() const;
  int legend_top() const;

  Memory memory_;
  bool compared_;  // a Verify: the blocks were compared with a file
  std::vector<Cell> cells_;
  std::string title_;
  std::string summary_;
  std::optional<std::int64_t> first_difference_;
};

// `text` cut with "..." to at most `max_chars` characters (bytes: the font is ASCII).
std::string FitText(std::string_view text, std::size_t max_chars);

}  // namespace orvane::map

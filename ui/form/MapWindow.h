#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/Commands.h"
#include "map/BlockMap.h"
#include "ui/form/FormDescription.h"

// The block map's window, apart from any toolkit: what it holds and where, and what it says as
// the pointer moves over the map and clicks a cell. It stays open beside the main window and
// shows the last command that left block records.
namespace orvane::form {

inline constexpr std::string_view kMapWindowCaption = "Block map";
// The hover line before the pointer is on a cell.
inline constexpr std::string_view kMapHint =
    "Point at a cell for its addresses; click it for its hex diff.";
// The hex diff rows a click shows at most.
inline constexpr std::size_t kMapDiffRows = 32;

// Where the window's parts sit, in client pixels at 96 dpi: the map's picture at its own size
// (as big as the ROM's, the larger), the hover line under it and the hex diff to its right.
struct MapWindowLayout {
  Rect picture;
  Rect hover;
  Rect diff;
  Rect client;
};
const MapWindowLayout& MapWindowGeometry();

// Whether a command's report gives the block map something to show: the Block map item is
// enabled from the first such command on.
bool HasBlockMap(const CommandReport& report);

// What the window shows: the map of the last report with block records, on its memory, with
// the hover line and the hex diff text of the last cell clicked.
class MapWindowState {
 public:
  MapWindowState(const CommandReport& report, Memory memory);

  const map::BlockMap& map() const { return map_; }
  const std::string& hover() const { return hover_; }
  const std::string& diff() const { return diff_; }
  std::optional<std::size_t> clicked() const { return clicked_; }
  // The window's caption: "Block map - ROM: game.vb".
  std::string Caption() const;

  // The pointer at a point of the picture: false when the hover line did not change.
  bool PointerAt(int x, int y);
  // A click at a point of the picture: false when it was on no cell.
  bool ClickAt(int x, int y);

 private:
  CommandReport report_;  // the blocks and the bytes kept: the diff reads them at each click
  map::BlockMap map_;
  std::string hover_{kMapHint};
  std::string diff_;
  std::optional<std::size_t> clicked_;
};

}  // namespace orvane::form

#include "ui/form/MapWindow.h"

#include "map/CellDiff.h"

namespace orvane::form {

namespace {

constexpr int kSpacing = 8;
constexpr int kHoverHeight = 20;
constexpr int kDiffWidth = 440;  // a row of the hex diff in a fixed-pitch face

MapWindowLayout MakeLayout() {
  const map::BlockMap rom(CommandReport{}, Memory::Rom);
  MapWindowLayout layout;
  layout.picture = {0, 0, rom.width(), rom.height()};
  layout.hover = {kSpacing, rom.height(), rom.width() - kSpacing, kHoverHeight};
  layout.diff = {rom.width(), kSpacing, kDiffWidth, rom.height() + kHoverHeight - 2 * kSpacing};
  layout.client = {0, 0, rom.width() + kDiffWidth + kSpacing, rom.height() + kHoverHeight};
  return layout;
}

}  // namespace

const MapWindowLayout& MapWindowGeometry() {
  static const MapWindowLayout layout = MakeLayout();
  return layout;
}

bool HasBlockMap(const CommandReport& report) {
  return !report.blocks.empty();
}

MapWindowState::MapWindowState(const CommandReport& report, Memory memory)
    : report_(report), map_(report, memory) {}

std::string MapWindowState::Caption() const {
  return std::string(kMapWindowCaption) + " - " + map_.title();
}

bool MapWindowState::PointerAt(int x, int y) {
  const auto cell = map_.CellAt(x, y);
  std::string hover = cell ? map_.HoverText(*cell) : std::string(kMapHint);
  if (hover == hover_)
    return false;
  hover_ = std::move(hover);
  return true;
}

bool MapWindowState::ClickAt(int x, int y) {
  const auto cell = map_.CellAt(x, y);
  if (!cell)
    return false;
  clicked_ = cell;
  diff_.clear();
  for (const std::string& line : map::CellDiffLines(map_, report_, *cell, kMapDiffRows))
    diff_ += (diff_.empty() ? "" : "\n") + line;
  return true;
}

}  // namespace orvane::form

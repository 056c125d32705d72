// The block map window's description: where its parts sit and what the pointer does.
#include "ui/form/MapWindow.h"

#include <gtest/gtest.h>

namespace orvane::form {
namespace {

bool Inside(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top &&
         inner.left + inner.width <= outer.left + outer.width &&
         inner.top + inner.height <= outer.top + outer.height;
}

bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

TEST(MapWindow, PartsSitInsideTheClientAreaApart) {
  const MapWindowLayout& layout = MapWindowGeometry();
  const Rect parts[] = {layout.picture, layout.hover, layout.diff};
  for (std::size_t i = 0; i < std::size(parts); ++i) {
    EXPECT_TRUE(Inside(parts[i], layout.client)) << i;
    EXPECT_GT(parts[i].width, 0) << i;
    for (std::size_t j = i + 1; j < std::size(parts); ++j)
      EXPECT_FALSE(Overlap(parts[i], parts[j])) << i << " " << j;
  }
  // Both memories' pictures fit the picture's place.
  for (const Memory memory : {Memory::Rom, Memory::Sram}) {
    const map::BlockMap map(CommandReport{}, memory);
    EXPECT_LE(map.width(), layout.picture.width);
    EXPECT_LE(map.height(), layout.picture.height);
  }
}

TEST(MapWindow, OnlyReportsWithBlockRecordsHaveAMap) {
  CommandReport report;
  EXPECT_FALSE(HasBlockMap(report));
  report.compared_path = "a.bin";
  EXPECT_FALSE(HasBlockMap(report));
  report.blocks.resize(1);
  EXPECT_TRUE(HasBlockMap(report));
}

TEST(MapWindow, PointerAndClicksFollowTheCells) {
  CommandReport report;
  report.compared_path = "/x/save.ram";
  report.blocks = {{}, {7, false, false, 0}};
  MapWindowState state(report, Memory::Sram);
  EXPECT_EQ(state.Caption(), "Block map - SRAM: save.ram");
  EXPECT_EQ(state.hover(), kMapHint);
  const map::Box cell = state.map().CellBox(1);
  // Moves within one cell change the line once; off the cells it goes back to the hint.
  EXPECT_TRUE(state.PointerAt(cell.left, cell.top));
  EXPECT_EQ(state.hover(), "0x000800-0x000FFF: 7 bytes differ");
  EXPECT_FALSE(state.PointerAt(cell.left + 1, cell.top + 1));
  EXPECT_TRUE(state.PointerAt(-1, -1));
  EXPECT_EQ(state.hover(), kMapHint);
  // A click off the cells keeps the last diff; on a cell it gives that cell's.
  EXPECT_FALSE(state.ClickAt(0, 0));
  EXPECT_EQ(state.clicked(), std::nullopt);
  EXPECT_TRUE(state.ClickAt(cell.left, cell.top));
  EXPECT_EQ(state.clicked(), std::optional<std::size_t>(1));
  EXPECT_EQ(state.diff(), "0x000800-0x000FFF: 7 bytes differ");  // no bytes kept: no rows
  const map::Box unreached = state.map().CellBox(3);
  EXPECT_TRUE(state.ClickAt(unreached.left, unreached.top));
  EXPECT_EQ(state.diff(), "0x001800-0x001FFF: not reached");
}

}  // namespace
}  // namespace orvane::form

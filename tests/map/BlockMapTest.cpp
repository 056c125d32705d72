// The block map's description from reports built by hand: states, shades, text, geometry.
#include <gtest/gtest.h>

#include "map/BlockMap.h"
#include "map/CellDiff.h"
#include "map/MapPicture.h"

namespace orvane::map {
namespace {

// Builds the report of a Verify, since a path to compare with is what sets it apart from a Read;
// an empty path makes it a Read. The default path has a directory, which the title is expected to
// drop.
CommandReport ReportOf(std::vector<BlockRecord> blocks, std::string path = "dir/game.vb") {
  CommandReport report;
  report.blocks = std::move(blocks);
  report.compared_path = std::move(path);
  return report;
}

TEST(BlockMap, EachRecordGivesItsStateColourAndHoverText) {
  struct Case {
    BlockRecord record;
    bool compared;  // a Verify; otherwise a voted Read
    CellState state;
    Rgb color;
    const char* hover;
  };
  const Rgb equal = CellColor(CellState::Equal, 0);
  // Braces fill a record as differing bytes, erased, decided by a vote, unstable bytes. The counts
  // sit on both sides of each change of shade: 1, then 2 to 16, 17 to 256, and 257 to 2048, at
  // legend entries 1 to 4. Unstable outranks erased, and erased outranks different. A vote alone
  // changes the text but not the state, and an equal block reads "0 bytes differ" after a Verify
  // but "read alike" after a Read.
  const Case cases[] = {
      {{}, true, CellState::Equal, equal, "0x000000-0x0007FF: 0 bytes differ"},
      {{1, false, false, 0},
       true,
       CellState::Different,
       Legend()[1].color,
       "0x000000-0x0007FF: 1 byte differs"},
      {{2, false, false, 0},
       true,
       CellState::Different,
       Legend()[2].color,
       "0x000000-0x0007FF: 2 bytes differ"},
      {{16, false, false, 0},
       true,
       CellState::Different,
       Legend()[2].color,
       "0x000000-0x0007FF: 16 bytes differ"},
      {{17, false, false, 0},
       true,
       CellState::Different,
       Legend()[3].color,
       "0x000000-0x0007FF: 17 bytes differ"},
      {{256, false, false, 0},
       true,
       CellState::Different,
       Legend()[3].color,
       "0x000000-0x0007FF: 256 bytes differ"},
      {{257, false, false, 0},
       true,
       CellState::Different,
       Legend()[4].color,
       "0x000000-0x0007FF: 257 bytes differ"},
      {{2048, false, false, 0},
       true,
       CellState::Different,
       Legend()[4].color,
       "0x000000-0x0007FF: 2048 bytes differ"},
      {{2048, true, false, 0},
       true,
       CellState::Erased,
       Legend()[5].color,
       "0x000000-0x0007FF: erased (all 0xFF), 2048 bytes differ"},
      {{0, true, false, 0},
       false,
       CellState::Erased,
       Legend()[5].color,
       "0x000000-0x0007FF: erased (all 0xFF), read alike"},
      {{3, false, true, 0},
       true,
       CellState::Different,
       Legend()[2].color,
       "0x000000-0x0007FF: 3 bytes differ, decided by a vote of the reads"},
      {{0, false, true, 0},
       false,
       CellState::Equal,
       equal,
       "0x000000-0x0007FF: decided by a vote of the reads"},
      {{0, false, false, 0}, false, CellState::Equal, equal, "0x000000-0x0007FF: read alike"},
      // An undecided byte outweighs the rest: the vote could not say what the block holds.
      {{5, true, true, 1},
       true,
       CellState::Unstable,
       Legend()[6].color,
       "0x000000-0x0007FF: 1 byte unstable"},
      {{0, false, true, 40},
       false,
       CellState::Unstable,
       Legend()[6].color,
       "0x000000-0x0007FF: 40 bytes unstable"},
  };
  for (const Case& c : cases) {
    // One record for a memory of many blocks, so cell 0 shows the case and cell 1 shows what a
    // block without a record looks like.
    const BlockMap map(ReportOf({c.record}, c.compared ? "game.vb" : ""), Memory::Rom);
    const Cell& cell = map.cells()[0];
    EXPECT_EQ(cell.state, c.state) << c.hover;
    EXPECT_EQ(cell.color, c.color) << c.hover;
    EXPECT_EQ(map.HoverText(0), c.hover);
    EXPECT_EQ(map.cells()[1].state, CellState::NotReached) << c.hover;
    // A block is 0x800 bytes, so cell 1 starts at 0x000800; the end address in the text is
    // inclusive.
    EXPECT_EQ(map.HoverText(1), "0x000800-0x000FFF: not reached");
  }
}

TEST(BlockMap, LegendColoursAreAllApart) {
  const auto legend = Legend();
  // The tests here index the legend by position: 1 to 4 are the shades of difference, 5 erased, 6
  // unstable and the last not reached. Inserting or moving an entry means changing those indexes.
  ASSERT_EQ(legend.size(), 8u);
  for (std::size_t i = 0; i < legend.size(); ++i) {
    // A cell in the background colour would vanish into the gaps around it.
    EXPECT_NE(legend[i].color, kBackground) << legend[i].label;
    // Starting at i + 1 compares each of the 28 pairs once.
    for (std::size_t j = i + 1; j < legend.size(); ++j)
      EXPECT_NE(legend[i].color, legend[j].color) << legend[i].label << " " << legend[j].label;
  }
  EXPECT_EQ(legend.back().color, CellColor(CellState::NotReached, 0));
}

TEST(BlockMap, TitleAndSummary) {
  struct Case {
    CommandReport report;
    Memory memory;
    const char* title;
    const char* summary;
  };
  CommandReport voted;
  // The unstable bytes add up over the blocks, 3 + 2 = 5. Four records fill the SRAM, so the
  // summary mentions no unreached block.
  voted.blocks = {{0, false, true, 3}, {0, false, true, 2}, {}, {}};
  // The raw string keeps its backslashes, and the title must cut the directory off at these as
  // well as at forward slashes.
  CommandReport verified = ReportOf(std::vector<BlockRecord>(4096), R"(C:\carts\Game One.vb)");
  verified.blocks[1].differing = 2;
  verified.blocks[9].differing = 1;
  // Byte 7 of block 1, which starts at 0x800, hence 0x000807 in the summary. It is set by hand
  // because this report carries no bytes to compare.
  verified.first_difference = 0x800 + 7;
  CommandReport unvoted;
  unvoted.blocks = {{}, {}};
  CommandReport cut = ReportOf(std::vector<BlockRecord>(3), "/tmp/a.bin");
  // Unreached blocks are the memory's blocks less the records: 4096 - 3 = 4093, 4 - 1 = 3 and 4096
  // - 2 = 4094. Without records the summary says so and gives no count. A Verify is summed up in
  // differing bytes, a Read in unstable ones, and a Read is titled as voted when its records were
  // decided by a vote.
  const Case cases[] = {
      {verified, Memory::Rom, "ROM: Game One.vb", "3 bytes differ, the first at 0x000807"},
      {cut, Memory::Rom, "ROM: a.bin", "no byte differs; 4093 blocks not reached"},
      {ReportOf({{}}, "s.ram"), Memory::Sram, "SRAM: s.ram",
       "no byte differs; 3 blocks not reached"},
      {voted, Memory::Sram, "SRAM: voted read", "5 bytes unstable"},
      {CommandReport{}, Memory::Sram, "SRAM: read", "no block reached"},
      {ReportOf({}), Memory::Rom, "ROM: game.vb", "no block reached"},
      {unvoted, Memory::Rom, "ROM: read", "no byte unstable; 4094 blocks not reached"},
  };
  for (const Case& c : cases) {
    const BlockMap map(c.report, c.memory);
    EXPECT_EQ(map.title(), c.title);
    EXPECT_EQ(map.summary(), c.summary);
  }
  // More records than the memory has blocks: the memory's blocks are drawn, no more.
  EXPECT_EQ(BlockMap(ReportOf(std::vector<BlockRecord>(9)), Memory::Sram).cells().size(), 4u);
}

TEST(BlockMap, FirstDifferenceComesFromTheBytesKept) {
  // A failed Verify fills no first difference of its own: the kept bytes still tell it.
  CommandReport report = ReportOf({{1, false, false, 0}});
  // Both buffers hold just the one block that was reached and agree except at 0x4D2.
  auto read = std::make_shared<std::vector<std::uint8_t>>(2048, 0x11);
  auto expected = std::make_shared<std::vector<std::uint8_t>>(2048, 0x11);
  (*read)[0x4D2] = 0x12;
  report.read_back = read;
  report.expected = expected;
  const BlockMap map(report, Memory::Rom);
  // The report's own field is left unset, so this offset must come from comparing the two buffers.
  EXPECT_EQ(map.first_difference(), std::optional<std::int64_t>(0x4D2));
  EXPECT_EQ(map.summary(), "1 byte differs, the first at 0x0004D2; 4095 blocks not reached");
}

TEST(BlockMap, HitTestingFindsTheCellUnderAPoint) {
  const BlockMap rom(ReportOf(std::vector<BlockRecord>(4096)), Memory::Rom);
  const BlockMap sram(ReportOf(std::vector<BlockRecord>(4)), Memory::Sram);
  struct Case {
    const BlockMap* map;
    std::size_t cell;  // a point in this cell's box, its last pixel and the gap after it
  };
  // The ROM cells are the first, the two on either side of the first row break, and the last; the
  // SRAM ones are both ends of its single row.
  const Case inside[] = {{&rom, 0}, {&rom, 63}, {&rom, 64}, {&rom, 4095}, {&sram, 0}, {&sram, 3}};
  for (const Case& c : inside) {
    const Box box = c.map->CellBox(c.cell);
    EXPECT_EQ(c.map->CellAt(box.left, box.top), c.cell);
    EXPECT_EQ(c.map->CellAt(box.left + box.width - 1, box.top + box.height - 1), c.cell);
    // One pixel past the box both ways lies in the gap, which belongs to the cell before it. A
    // pointer moving across the grid thus has no dead spots between cells.
    EXPECT_EQ(c.map->CellAt(box.left + box.width, box.top + box.height), c.cell);
  }
  const Box first = rom.CellBox(0);
  const Box last = rom.CellBox(4095);
  const Box last_sram = sram.CellBox(3);
  // The points one pixel left of and above the first cell matter because integer division rounds
  // towards zero: an offset of -1 divided by the pitch gives 0, so negative offsets have to be
  // refused before dividing, or cell 0 would answer. The points one pitch beyond the last cell lie
  // past its gap as well.
  const struct {
    const BlockMap* map;
    int x, y;
  } outside[] = {
      {&rom, first.left - 1, first.top},
      {&rom, first.left, first.top - 1},
      {&rom, last.left + rom.cell_pitch(), last.top},
      {&rom, last.left, last.top + rom.cell_pitch()},
      {&rom, 0, 0},
      {&rom, -5, -5},
      {&sram, last_sram.left + sram.cell_pitch(), last_sram.top},  // no fifth cell
      {&sram, last_sram.left, last_sram.top + sram.cell_pitch()},
  };
  for (const auto& c : outside)
    EXPECT_EQ(c.map->CellAt(c.x, c.y), std::nullopt) << c.x << "," << c.y;
}

TEST(BlockMap, GeometryKeepsTheGridInsideThePictureInRowsOf64) {
  for (const Memory memory : {Memory::Rom, Memory::Sram}) {
    // An empty report still yields a cell for each block of the memory, so the layout does not
    // depend on how far a run got.
    const BlockMap map(CommandReport{}, memory);
    const auto count = map.cells().size();
    const Box first = map.CellBox(0);
    const Box last = map.CellBox(count - 1);
    // From top to bottom the order is summary, grid, legend, with no overlap; the last swatch must
    // still end inside the picture.
    EXPECT_GE(first.top, map.SummaryBox().top + map.SummaryBox().height);
    EXPECT_LE(last.left + last.width, map.width());
    EXPECT_LT(last.top + last.height, map.LegendSwatch(0).top);
    const Box swatch = map.LegendSwatch(Legend().size() - 1);
    EXPECT_LE(swatch.top + swatch.height, map.height());
    // True for the ROM alone. Cell 64 opens the second row, straight below cell 0; the SRAM has no
    // second row to check.
    if (count > 64) {
      EXPECT_EQ(map.CellBox(64).left, first.left);
      EXPECT_EQ(map.CellBox(64).top, first.top + map.cell_pitch());
    }
  }
  // The SRAM's 4 cells span half the ROM's row: big enough to hover, in the same picture size.
  EXPECT_EQ(BlockMap(CommandReport{}, Memory::Rom).cell_pitch() * 64,
            BlockMap(CommandReport{}, Memory::Sram).cell_pitch() * 4 * 2);
  EXPECT_EQ(BlockMap(CommandReport{}, Memory::Rom).width(),
            BlockMap(CommandReport{}, Memory::Sram).width());
}

TEST(BlockMap, FitTextCutsWithAnEllipsis) {
  // The limit includes the dots: "one too long" has 12 characters, so a limit of 11 keeps 8 of
  // them and adds three dots. Text of exactly the limit stays whole, and a limit below three
  // leaves room for dots alone.
  const struct {
    const char* text;
    std::size_t max;
    const char* fitted;
  } cases[] = {
      {"short", 10, "short"},
      {"exactly10!", 10, "exactly10!"},
      {"one too long", 11, "one too ..."},
      {"abc", 2, ".."},
      {"", 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FitText(c.text, c.max), c.fitted);
}

TEST(MapPicture, CellsAndSwatchesHaveTheirColours) {
  CommandReport report = ReportOf(std::vector<BlockRecord>(100));
  // 300 differing bytes fall in the strongest shade, which starts at 257.
  report.blocks[3].differing = 300;
  report.blocks[64].erased = true;
  report.blocks[65].unstable = 2;
  const BlockMap map(report, Memory::Rom);
  const Picture picture = DrawMap(map);
  ASSERT_EQ(picture.width, map.width());
  ASSERT_EQ(picture.height, map.height());
  // Three bytes per pixel, with no padding at the end of a row.
  ASSERT_EQ(picture.rgb.size(), static_cast<std::size_t>(picture.width * picture.height * 3));
  // Covers an equal cell, the three set above, the last one with a record (99), the first without
  // (100) and the end of the grid.
  for (const std::size_t i : {0u, 3u, 64u, 65u, 99u, 100u, 4095u}) {
    const Box box = map.CellBox(i);
    EXPECT_EQ(picture.At(box.left + box.width / 2, box.top + box.height / 2), map.cells()[i].color)
        << i;
    // The gap after a cell is the background.
    EXPECT_EQ(picture.At(box.left + box.width, box.top), kBackground) << i;
  }
  for (std::size_t i = 0; i < Legend().size(); ++i) {
    const Box swatch = map.LegendSwatch(i);
    EXPECT_EQ(picture.At(swatch.left + 1, swatch.top + 1), Legend()[i].color) << i;
  }
}

TEST(MapPicture, TextIsDrawnInInkWhereItsBoxIs) {
  // Every heading and label puts ink in its own line, and two titles draw apart.
  const auto ink_in = [](const Picture& picture, const Box& box) {
    // Counts the pixels that match the ink exactly, each comparison adding 0 or 1, so text blended
    // with its background would not count.
    int dots = 0;
    for (int y = box.top; y < box.top + box.height; ++y) {
      for (int x = box.left; x < box.left + box.width; ++x)
        dots += picture.At(x, y) == kInk;
    }
    return dots;
  };
  // The two maps differ in their file name alone, so a difference between the pictures can come
  // from nothing but the title.
  const BlockMap a(ReportOf({}, "a.bin"), Memory::Rom);
  const BlockMap b(ReportOf({}, "b.bin"), Memory::Rom);
  const Picture pa = DrawMap(a);
  const Picture pb = DrawMap(b);
  EXPECT_GT(ink_in(pa, a.TitleBox()), 0);
  EXPECT_GT(ink_in(pa, a.SummaryBox()), 0);
  EXPECT_NE(pa.rgb, pb.rgb);
  const Box swatch = a.LegendSwatch(0);
  EXPECT_GT(ink_in(pa, {a.LegendTextLeft(), swatch.top, 200, kLineHeight}), 0);
  // Nothing but the text is ink: the grid has none.
  const Box first = a.CellBox(0);
  // The box runs from the first cell's top left corner to the last cell's bottom right, gaps
  // included. No block is reached here, so the check also needs the unreached colour to differ
  // from the ink.
  const Box last = a.CellBox(4095);
  EXPECT_EQ(ink_in(pa, {first.left, first.top, last.left + last.width - first.left,
                        last.top + last.height - first.top}),
            0);
}

TEST(CellDiff, ClickedCellGivesItsHoverTextAndHexDiffRows) {
  CommandReport report = ReportOf({{}, {3, false, false, 0}, {40, false, false, 0}});
  auto read = std::make_shared<std::vector<std::uint8_t>>(3 * 2048, 0x00);
  auto expected = std::make_shared<std::vector<std::uint8_t>>(3 * 2048, 0x00);
  // Both buffers start with each byte equal to the low byte of its offset, so an unchanged byte in
  // a printed row can be checked against its address.
  for (std::size_t i = 0; i < read->size(); ++i)
    (*read)[i] = (*expected)[i] = static_cast<std::uint8_t>(i);
  // Block 1: bytes 0x801 and 0x802 in its first row, 0x8F0 in another.
  for (const std::size_t at : {0x801u, 0x802u, 0x8F0u})
    (*read)[at] ^= 0xFF;
  // Block 2: 40 bytes, one in each of 40 rows.
  for (std::size_t row = 0; row < 40; ++row)
    (*read)[0x1000 + row * 16] ^= 0x80;
  report.read_back = read;
  report.expected = expected;
  const BlockMap map(report, Memory::Rom);

  // The last argument limits the rows of 16 bytes shown, not the lines printed.
  const auto one = CellDiffLines(map, report, 1, 32);
  // One hover line, then three lines for each of the two rows that differ: expected, read and
  // markers. Rows that agree are left out.
  ASSERT_EQ(one.size(), 7u);
  EXPECT_EQ(one[0], "0x000800-0x000FFF: 3 bytes differ");
  EXPECT_EQ(one[1], "0x000800 - 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
  // The read bytes are the expected ones XOR 0xFF: 01 becomes FE and 02 becomes FD.
  EXPECT_EQ(one[2], "         + 00 FE FD 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
  // The markers stand under the differing bytes, and the line is padded to the width of the rows
  // above it.
  EXPECT_EQ(one[3], "              ^^ ^^                                       ");
  EXPECT_EQ(one[4], "0x0008F0 - F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF");
  EXPECT_EQ(one[5], "         + 0F F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF");

  const auto many = CellDiffLines(map, report, 2, 32);
  // The hover line, 32 rows of three lines and a closing line make 98. Block 2 has 40 differing
  // rows, so 40 - 32 = 8 are left for the closing line.
  ASSERT_EQ(many.size(), 1u + 32 * 3 + 1);
  EXPECT_EQ(many.back(), "8 more rows differ");
  // A limit of 39 leaves a single row, which takes the singular wording.
  EXPECT_EQ(CellDiffLines(map, report, 2, 39).back(), "1 more row differs");

  // Equal and unreached cells have no rows.
  EXPECT_EQ(CellDiffLines(map, report, 0, 32), std::vector<std::string>{map.HoverText(0)});
  // Block 3 starts at 0x1800, exactly where the kept bytes end, so its cell must be answered
  // without looking into the buffers.
  EXPECT_EQ(CellDiffLines(map, report, 3, 32), std::vector<std::string>{map.HoverText(3)});
}

}  // namespace
}  // namespace orvane::map

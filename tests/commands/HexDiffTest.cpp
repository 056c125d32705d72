/*
 * Checks how two byte buffers are compared in rows of 16 and how the differing rows are printed.
 * HexDiffRows picks the rows and counts those beyond the limit; HexDiffLines turns rows and that
 * count into text, either with marks under the bytes or with style strings around them. The last
 * test feeds HexDiffRows from a real verify run, whose report must hold both the expected bytes
 * and those read back.
 */
#include "commands/HexDiff.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/Fixture.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;
using testing::EmulatorFixture;
using testing::Pattern;
using testing::TempDir;
using testing::WriteAll;

TEST(HexDiffRows, OnlyRowsThatDifferAtMostN) {
  struct Case {
    const char* name;
    std::size_t size;
    std::vector<std::size_t> flipped;  // offsets read differently
    std::size_t max_rows;
    std::vector<std::int64_t> addresses;  // base 0x1000
    std::size_t left_out;
  };
  // Row addresses are the base plus the offset rounded down to 16: offset 17 falls in row 0x1010.
  // Offsets 16 and 31 share that row and give one entry. A limit of 0 returns no row but still
  // counts the one left out.
  const Case cases[] = {
      {"none", 64, {}, 4, {}, 0},
      {"one", 64, {17}, 4, {0x1010}, 0},
      {"two in a row", 64, {16, 31}, 4, {0x1010}, 0},
      {"several", 64, {0, 33, 63}, 4, {0x1000, 0x1020, 0x1030}, 0},
      {"more than N", 64, {0, 16, 32, 48}, 2, {0x1000, 0x1010}, 2},
      {"no rows asked", 64, {5}, 0, {}, 1},
      {"short last row", 20, {19}, 4, {0x1010}, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> expected(c.size);
    for (std::size_t i = 0; i < c.size; ++i)
      expected[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> read = expected;
    for (const std::size_t at : c.flipped)
      read[at] ^= 0x40;
    // Starts at a value no case expects, so a call that leaves the count unset fails, even where 0
    // is expected.
    std::size_t left_out = 99;
    const auto rows = HexDiffRows(expected, read, 0x1000, c.max_rows, &left_out);
    ASSERT_EQ(rows.size(), c.addresses.size()) << c.name;
    EXPECT_EQ(left_out, c.left_out) << c.name;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].address, c.addresses[i]) << c.name;
      const auto start = static_cast<std::size_t>(rows[i].address - 0x1000);
      // The last row may be short: with 20 bytes, the row at 0x1010 starts at offset 16 and holds
      // 4.
      const std::size_t length = std::min<std::size_t>(16, c.size - start);
      EXPECT_EQ(rows[i].expected,
                std::vector<std::uint8_t>(expected.begin() + static_cast<long>(start),
                                          expected.begin() + static_cast<long>(start + length)))
          << c.name;
      EXPECT_EQ(rows[i].read,
                std::vector<std::uint8_t>(read.begin() + static_cast<long>(start),
                                          read.begin() + static_cast<long>(start + length)))
          << c.name;
    }
  }
  // Spans of two lengths are compared over the shorter; no count asked for is fine.
  const std::vector<std::uint8_t> a(40, 1), b(8, 2);
  // Only the first 8 bytes are compared, which gives one row; the 40 bytes of the longer buffer
  // would have filled three.
  EXPECT_EQ(HexDiffRows(a, b, 0, 10, nullptr).size(), 1u);
  EXPECT_EQ(HexDiffRows(a, b, 0, 10, nullptr)[0].read.size(), 8u);
}

std::vector<std::int64_t> Addresses(const std::vector<HexDiffRow>& rows) {
  std::vector<std::int64_t> addresses;
  for (const HexDiffRow& row : rows)
    addresses.push_back(row.address);
  return addresses;
}

HexDiffRow Row(std::int64_t address, std::vector<std::uint8_t> expected,
               std::vector<std::uint8_t> read) {
  return {address, std::move(expected), std::move(read)};
}

TEST(HexDiffLines, PlainTextMarksDifferingBytesUnderThem) {
  std::vector<std::uint8_t> expected(16);
  for (std::size_t i = 0; i < expected.size(); ++i)
    expected[i] = static_cast<std::uint8_t>(i);
  auto read = expected;
  read[1] = 0xFF;
  read[9] = 0xAB;
  // The first row differs at bytes 1 and 9, on either side of the wider gap after the eighth byte,
  // so the marks must allow for that gap. The second is a short row at the end of the address
  // range.
  const HexDiffRow rows[] = {Row(0x4D0, expected, read), Row(0x7FFFF0, {0x01, 0x02}, {0x01, 0x03})};
  EXPECT_THAT(
      HexDiffLines(rows, 0),
      ElementsAre("Hex diff, 16 bytes a row, expected then read (^^ under a byte that differs):",
                  "0x0004D0 expected 00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F",
                  "0x0004D0 read     00 FF 02 03 04 05 06 07  08 AB 0A 0B 0C 0D 0E 0F",
                  "0x0004D0 differ      ^^                       ^^", "0x7FFFF0 expected 01 02",
                  "0x7FFFF0 read     01 03", "0x7FFFF0 differ      ^^"));
}

TEST(HexDiffLines, StyleWrapsDifferingBytesAndLeftOutRowsAreCounted) {
  const HexDiffRow rows[] = {Row(0x10, {0x00, 0x11}, {0x00, 0x22})};
  // The last field turns the mark line off, so each row prints two lines and the heading speaks of
  // colour.
  const HexDiffStyle style{"<e>", "<r>", "</>", false};
  EXPECT_THAT(HexDiffLines(rows, 1, style),
              ElementsAre("Hex diff, 16 bytes a row, expected then read (differing bytes in "
                          "colour):",
                          "0x000010 expected 00 <e>11</>", "0x000010 read     00 <r>22</>",
                          "1 more differing row not shown."));
  EXPECT_EQ(HexDiffLines(rows, 7).back(), "7 more differing rows not shown.");
}

TEST(HexDiffRows, VerifyKeepsTheBytesItComparedForTheDiff) {
  // The file repeats through the ROM; three bytes of the flash differ from it, one in the
  // file's second copy.
  TempDir dir;
  const auto file = Pattern(3000, 9);
  EmulatorFixture f;
  auto rom = testing::RomImageOf(file);
  // 0x4D2 and 0x4D3 share row 0x4D0. The second copy of the 3000-byte file starts at 4096, and
  // 4096 + 17 = 0x1011 lies in row 0x1010, so three changed bytes give two rows.
  for (const std::size_t at : {0x4D2u, 0x4D3u, 4096u + 17u})
    rom[at] ^= 0x80;
  f.cartridge->LoadRom(rom);
  WriteAll(dir / "image.bin", file);
  f.console.open_path = (dir / "image.bin").string();
  ASSERT_EQ(RunVerify(f.context), CommandResult::Mismatch);
  ASSERT_TRUE(f.context.report.read_back && f.context.report.expected);
  EXPECT_EQ(f.context.report.read_back->size(), RomSize);
  EXPECT_EQ(*f.context.report.read_back, rom);
  std::size_t left_out = 0;
  const auto rows =
      HexDiffRows(*f.context.report.expected, *f.context.report.read_back, 0, 32, &left_out);
  EXPECT_THAT(Addresses(rows), ElementsAre(0x4D0, 0x1010));
  EXPECT_EQ(left_out, 0u);
}

}  // namespace
}  // namespace orvane

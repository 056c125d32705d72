#include "commands/HexDiff.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(HexDiffRows, OnlyRowsThatDifferAtMostN) {
  struct Case {
    const char* name;
    std::size_t size;
    std::vector<std::size_t> flipped;  // offsets read differently
    std::size_t max_rows;
    std::vector<std::int64_t> addresses;  // base 0x1000
    std::size_t left_out;
  };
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
    std::size_t left_out = 99;
    const auto rows = HexDiffRows(expected, read, 0x1000, c.max_rows, &left_out);
    ASSERT_EQ(rows.size(), c.addresses.size()) << c.name;
    EXPECT_EQ(left_out, c.left_out) << c.name;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].address, c.addresses[i]) << c.name;
      const auto start = static_cast<std::size_t>(rows[i].address - 0x1000);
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
  EXPECT_EQ(HexDiffRows(a, b, 0, 10, nullptr).size(), 1u);
  EXPECT_EQ(HexDiffRows(a, b, 0, 10, nullptr)[0].read.size(), 8u);
}

}  // namespace
}  // namespace orvane

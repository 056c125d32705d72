#include <gtest/gtest.h>

#include "platform/Text.h"

namespace orvane {
namespace {

TEST(TrimTest, RemovesEverythingUpToSpaceFromBothEnds) {
  EXPECT_EQ(Trim(std::string("\0\0  TITLE X \x01 ", 15)), "TITLE X");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("A\0B"), "A");  // a literal stops at the NUL; the next case keeps it
  EXPECT_EQ(Trim(std::string("A\0B ", 4)), std::string("A\0B", 3));
}

TEST(TextTest, HexAndLatin1) {
  EXPECT_EQ(HexByte(0x0A), "0A");
  EXPECT_EQ(HexByte(0xFE), "FE");
  EXPECT_EQ(Latin1ToUtf8("Caf\xE9"), "Caf\xC3\xA9");
}

}  // namespace
}  // namespace orvane

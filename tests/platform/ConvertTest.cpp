#include <gtest/gtest.h>

#include "platform/Convert.h"

namespace orvane {
namespace {

struct Case {
  const char* text;
  std::optional<std::int32_t> value;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << "'" << c.text << "'";
}

class StrToIntTest : public ::testing::TestWithParam<Case> {};

TEST_P(StrToIntTest, FollowsTheRunTimeLibraryForm) {
  const Case& c = GetParam();
  EXPECT_EQ(TryStrToInt(c.text), c.value) << "text: '" << c.text << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StrToIntTest,
    ::testing::Values(
        Case{"8192", 8192}, Case{"0", 0}, Case{"-0", 0}, Case{"+17", 17}, Case{"-4097", -4097},
        Case{"  8192", 8192}, Case{"\t42", 42}, Case{"007", 7}, Case{"$2000", 8192},
        Case{"0x2000", 8192}, Case{"0X2000", 8192}, Case{"x2000", 8192}, Case{"X2000", 8192},
        Case{"$ff", 255}, Case{"$Ff", 255}, Case{"  $10", 16}, Case{"2147483647", 2147483647},
        Case{"-2147483648", INT32_MIN}, Case{"$7FFFFFFF", 2147483647}, Case{"$80000000", INT32_MIN},
        Case{"$FFFFFFFF", -1}, Case{"0x00000000FF", 255},
        // Rejected.
        Case{"", std::nullopt}, Case{"   ", std::nullopt}, Case{"8192 ", std::nullopt},
        Case{"81 92", std::nullopt}, Case{"abc", std::nullopt}, Case{"12abc", std::nullopt},
        Case{"-", std::nullopt}, Case{"+", std::nullopt}, Case{"$", std::nullopt},
        Case{"0x", std::nullopt}, Case{"x", std::nullopt}, Case{"$G", std::nullopt},
        Case{"2147483648", std::nullopt}, Case{"-2147483649", std::nullopt},
        Case{"99999999999999999999", std::nullopt}, Case{"$100000000", std::nullopt},
        Case{"-$10", std::nullopt}, Case{"+-1", std::nullopt}, Case{"1.5", std::nullopt},
        Case{"1e3", std::nullopt}, Case{"0x-1", std::nullopt}, Case{"$ 10", std::nullopt}));

TEST(StrToIntTest, RejectionCarriesTheUsersMessage) {
  try {
    StrToInt("abc");
    FAIL() << "no error raised";
  } catch (const ConvertError& error) {
    EXPECT_STREQ(error.what(), "'abc' is not a valid integer value");
  }
  EXPECT_EQ(StrToInt("$2000"), 8192);
}

}  // namespace
}  // namespace orvane

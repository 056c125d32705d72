#include <gtest/gtest.h>

#include "platform/Convert.h"

namespace orvane {
namespace {

struct Case {
  std::string text;
  std::optional<std::int32_t> value;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << "'" << c.text.substr(0, 40) << (c.text.size() > 40 ? "…" : "") << "' (" << c.text.size()
       << " bytes)";
}

class StrToIntTest : public ::testing::TestWithParam<Case> {};

TEST_P(StrToIntTest, FollowsTheRunTimeLibraryForm) {
  const Case& c = GetParam();
  EXPECT_EQ(TryStrToInt(c.text), c.value);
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
        Case{"1e3", std::nullopt}, Case{"0x-1", std::nullopt}, Case{"$ 10", std::nullopt},
        // Blanks and signs.
        Case{"  -17", -17}, Case{"\t \t$1F", 31}, Case{"+2147483647", 2147483647},
        Case{"8192\t", std::nullopt}, Case{" 8192 ", std::nullopt}, Case{"\n8192", std::nullopt},
        Case{"- 5", std::nullopt}, Case{"--1", std::nullopt}, Case{"++1", std::nullopt},
        // The hexadecimal introducers, in both cases, and what may not follow them.
        Case{"x7fffffff", 2147483647}, Case{"0xffffffff", -1}, Case{"X80000000", INT32_MIN},
        Case{"0x0", 0}, Case{"$0", 0}, Case{"$-1", std::nullopt}, Case{"0x+1", std::nullopt},
        Case{"x 1", std::nullopt}, Case{"0x0x10", std::nullopt}, Case{"$$10", std::nullopt},
        Case{"0$10", std::nullopt}, Case{"$g", std::nullopt}, Case{"0xG", std::nullopt},
        // Overflow at both ends, decimal and hexadecimal.
        Case{"4294967296", std::nullopt}, Case{"-4294967296", std::nullopt},
        Case{"21474836470", std::nullopt}, Case{"-21474836480", std::nullopt},
        Case{"$1FFFFFFFF", std::nullopt}, Case{"0x123456789", std::nullopt},
        Case{"0XFFFFFFFFF", std::nullopt},
        // Other notations and non-digits.
        Case{"0b101", std::nullopt}, Case{"&H10", std::nullopt}, Case{"1,000", std::nullopt},
        Case{"1_000", std::nullopt}, Case{"NaN", std::nullopt},
        Case{"\xD9\xA3", std::nullopt},      // ARABIC-INDIC DIGIT THREE
        Case{"\xEF\xBC\x98", std::nullopt},  // FULLWIDTH DIGIT EIGHT
        Case{std::string("8192\0"
                         "1",
                         6),
             std::nullopt},
        // Very long texts.
        Case{"-0000000000000000000000002147483648", INT32_MIN},
        Case{std::string(10000, '0') + "8192", 8192},
        Case{"$" + std::string(1000, '0') + "2000", 8192},
        Case{std::string(10000, '9'), std::nullopt}, Case{std::string(100000, ' '), std::nullopt},
        Case{std::string(100000, ' ') + "1", 1}, Case{"$" + std::string(9, 'F'), std::nullopt}));

TEST(StrToIntTest, RejectionCarriesTheUsersMessage) {
  try {
    StrToInt("abc");
    FAIL() << "no error raised";
  } catch (const ConvertError& error) {
    EXPECT_STREQ(error.what(), "'abc' is not a valid integer value");
  }
  EXPECT_EQ(StrToInt("$2000"), 8192);
  // A NUL in the text must not cut the message short: what() is read as a C string.
  try {
    StrToInt(
        std::string("81\0"
                    "92",
                    5));
    FAIL() << "no error raised";
  } catch (const ConvertError& error) {
    EXPECT_STREQ(error.what(), "'81?92' is not a valid integer value");
  }
}

}  // namespace
}  // namespace orvane

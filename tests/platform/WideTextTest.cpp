#include "platform/WideText.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

std::wstring Wide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

struct Pair {
  const char* label;
  std::string_view utf8;
  std::u16string_view utf16;
};

// Both ways: the empty text, accented Latin, Japanese, two UTF-16 units for one letter.
const Pair kPairs[] = {
    {"empty", "", u""},
    {"latin", "Caf\xC3\xA9", u"Caf\u00E9"},
    {"japanese", "\xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x88", u"\u30AB\u30FC\u30C8"},
    {"astral", "\xF0\x9F\x8E\xAE", u"\U0001F3AE"},
};

class WideTextTest : public ::testing::TestWithParam<Pair> {};

void PrintTo(const Pair& pair, std::ostream* out) {
  *out << pair.label;
}

TEST_P(WideTextTest, ConvertsBothWays) {
  EXPECT_EQ(WideFromUtf8(GetParam().utf8), Wide(GetParam().utf16));
  EXPECT_EQ(Utf8FromWide(Wide(GetParam().utf16)), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Texts, WideTextTest, ::testing::ValuesIn(kPairs),
                         [](const auto& pair) { return std::string(pair.param.label); });

// Text from outside (a name typed or a file listed) may be broken: it still converts, the
// broken part as U+FFFD, and the rest is kept.
TEST(WideTextTest, BrokenSequencesBecomeReplacementCharacters) {
  EXPECT_EQ(WideFromUtf8("a\xFF"
                         "b"),
            Wide(u"a\uFFFDb"));
  EXPECT_EQ(WideFromUtf8("a\xC3"), Wide(u"a\uFFFD"));
  EXPECT_EQ(Utf8FromWide(Wide(u"a\xD800"
                              "b")),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace orvane

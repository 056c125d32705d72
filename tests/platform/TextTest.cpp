#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

#ifndef _WIN32
// Pins TZ to UTC and LOCPATH to the build's test locales; LC_TIME is set per case. All is put
// back after.
class PinnedTime {
 public:
  PinnedTime() : locale_(std::setlocale(LC_TIME, nullptr)) {
    Set("TZ", "UTC0");
    Set("LOCPATH", ORVANE_TEST_LOCPATH);
  }
  ~PinnedTime() {
    std::setlocale(LC_TIME, locale_.c_str());
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    tzset();
  }
  bool UseLocale(const char* name) { return std::setlocale(LC_TIME, name) != nullptr; }

 private:
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value, 1);
    tzset();
  }
  std::string locale_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// "Time: " lines show the time as the user's LC_TIME writes it (%X), not in one fixed format.
TEST(LongTimeTextTest, FollowsTheTimeLocale) {
  ASSERT_STRNE(ORVANE_TEST_LOCPATH, "") << "no en_US.UTF-8 locale was made (install locales)";
  struct Case {
    const char* locale;
    std::time_t when;
    const char* text;
  };
  constexpr std::time_t kNewYear = 1767225600;  // 2026-01-01 00:00:00 UTC
  const Case cases[] = {
      {"C", kNewYear, "00:00:00"},
      {"C", kNewYear + 13 * 3600 + 5 * 60 + 9, "13:05:09"},
      {"en_US.UTF-8", kNewYear, "12:00:00 AM"},
      {"en_US.UTF-8", kNewYear + 13 * 3600 + 5 * 60 + 9, "01:05:09 PM"},
  };
  PinnedTime pinned;
  for (const auto& c : cases) {
    ASSERT_TRUE(pinned.UseLocale(c.locale)) << c.locale;
    EXPECT_EQ(LongTimeText(c.when), c.text) << c.locale;
  }
}
#endif

}  // namespace
}  // namespace orvane

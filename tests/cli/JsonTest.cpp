#include <gtest/gtest.h>

#include "cli/Json.h"

namespace orvane {
namespace {

TEST(JsonStringTest, EscapesEverythingButPrintableAscii) {
  struct Case {
    std::string text;
    const char* json;
  };
  const Case cases[] = {
      {"plain text", R"("plain text")"},
      {"a\"b\\c/", R"("a\"b\\c/")"},
      {"\n\t\r\x01\x1f\x7f", R"("\n\t\u000d\u0001\u001f\u007f")"},
      {std::string("a\0b", 3), R"("a\u0000b")"},
      {"Caf\xC3\xA9", R"("Caf\u00e9")"},                      // two-byte UTF-8
      {"\xE2\x82\xAC", R"("\u20ac")"},                        // three bytes
      {"\xF0\x9F\x98\x80", R"("\ud83d\ude00")"},              // past the BMP: a surrogate pair
      {"\xFF", R"("\ufffd")"},                                // never UTF-8
      {"Caf\xE9!", R"("Caf\ufffd!")"},                        // Latin-1, not UTF-8
      {"\xC0\xAF", R"("\ufffd\ufffd")"},                      // overlong "/"
      {"\xE2\x82", R"("\ufffd\ufffd")"},                      // cut short
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // past U+10FFFF
  };
  for (const auto& c : cases)
    EXPECT_EQ(JsonString(c.text), c.json) << c.text;
}

TEST(ToJsonTest, AllFieldsWithNullsWhereNothingIsKnown) {
  CommandRecord verify{.command = "verify",
                       .memory = "rom",
                       .bytes = 8388608,
                       .result = "mismatch",
                       .error = "Verify failed: 1 of 8388608 bytes differ, the first at 0x000BB8.",
                       .log = {"Verifying...", ""},
                       .sums = ChecksumValues{"cbf43926", "ab", 9},
                       .first_difference = 3000,
                       .differing = 1,
                       .seconds = 1.5};
  EXPECT_EQ(ToJson(verify),
            R"({"command":"verify","memory":"rom","bytes":8388608,"result":"mismatch",)"
            R"("error":"Verify failed: 1 of 8388608 bytes differ, the first at 0x000BB8.",)"
            R"("log":["Verifying...",""],"crc32":"cbf43926","sha256":"ab",)"
            R"("first_difference":"0x000BB8","differing":1,"doubtful":false,"unstable":[],)"
            R"("voted":[],"seconds":1.500})");
  CommandRecord detect{.command = "detect", .result = "done"};
  EXPECT_EQ(ToJson(detect),
            R"({"command":"detect","memory":null,"bytes":0,"result":"done","error":null,)"
            R"("log":[],"crc32":null,"sha256":null,"first_difference":null,"differing":0,)"
            R"("doubtful":false,"unstable":[],"voted":[],"seconds":0.000})");
}

// A voted read's ranges, each as its first and its last address.
TEST(ToJsonTest, DoubtfulReadWithItsRanges) {
  CommandRecord read{.command = "read",
                     .result = "doubtful",
                     .doubtful = true,
                     .unstable = {{0x1234, 0x1235}, {0x2000, 0x2003}},
                     .voted = {{0x1000, 0x1800}}};
  const std::string json = ToJson(read);
  EXPECT_NE(json.find(R"("result":"doubtful")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("doubtful":true,"unstable":[{"first":"0x001234","last":"0x001234"},)"
                      R"({"first":"0x002000","last":"0x002002"}],)"
                      R"("voted":[{"first":"0x001000","last":"0x0017FF"}],)"),
            std::string::npos)
      << json;
}

}  // namespace
}  // namespace orvane

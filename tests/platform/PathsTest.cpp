#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "tests/support/Fixture.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

struct Name {
  const char* label;
  const char* utf8;
  std::u16string_view utf16;  // what the system's wide calls see on Windows
};

// Latin letters with accents, Japanese, a letter outside the Basic Multilingual Plane (two
// UTF-16 units), and plain ASCII as the baseline.
const Name kNames[] = {
    {"latin",
     "Caf\xC3\xA9 \xC3\x89"
     "dition.vb",
     u"Caf\u00E9 \u00C9dition.vb"},
    {"japanese", "\xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x88.bin", u"\u30AB\u30FC\u30C8.bin"},
    {"astral", "\xF0\x9F\x8E\xAE cart.bin", u"\U0001F3AE cart.bin"},
    {"ascii", "plain.bin", u"plain.bin"},
};

// The test's name and value in a test list: ASCII, whatever the name.
void PrintTo(const Name& name, std::ostream* out) {
  *out << name.label;
}

class PathsTest : public ::testing::TestWithParam<Name> {
 protected:
  testing::TempDir dir;
  std::string utf8_path() const { return Utf8FromPath(dir.path()) + "/" + GetParam().utf8; }
};

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(Utf8FromPath(entry.path().filename()));
  return names;
}

TEST_P(PathsTest, TheSystemSeesTheNameItself) {
  const fs::path path = PathFromUtf8(GetParam().utf8);
#ifdef _WIN32
  EXPECT_EQ(std::u16string(path.native().begin(), path.native().end()), GetParam().utf16);
#else
  EXPECT_EQ(path.native(), GetParam().utf8);
#endif
  EXPECT_EQ(Utf8FromPath(path), GetParam().utf8);
}

TEST_P(PathsTest, AFileWrittenByItsUtf8NameHasThatNameOnDisk) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 0x80, 0xFF};
  OutputFile out(utf8_path());
  ASSERT_TRUE(out.is_open()) << out.error();
  ASSERT_TRUE(out.Write(bytes) && out.Close()) << out.error();

  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{GetParam().utf8});
  EXPECT_NE(KindOfFile(utf8_path()), FileKind::Missing);
  const FileData data = ReadFilePrefix(utf8_path(), 100);
  ASSERT_TRUE(data.ok()) << data.error;
  EXPECT_EQ(data.bytes, bytes);
}

TEST_P(PathsTest, AFileNamedByTheSystemIsFoundByItsUtf8Name) {
  // Made through the standard library's own conversion of UTF-8, not through PathFromUtf8.
  const std::string utf8 = GetParam().utf8;
  const fs::path made = dir.path() / fs::path(std::u8string(utf8.begin(), utf8.end()));
  testing::WriteAll(made, std::vector<std::uint8_t>{42});

  std::FILE* file = OpenFile(utf8_path(), "r+b");
  ASSERT_NE(file, nullptr) << LastErrorText();
  EXPECT_EQ(std::fgetc(file), 42);
  std::fclose(file);
  FileInfo info{};
  ASSERT_EQ(StatFile(utf8_path(), info), 0) << LastErrorText();
  EXPECT_EQ(info.st_size, 1);
}

TEST_P(PathsTest, AMissingFileFailsWithTheSystemsReason) {
  errno = 0;
  EXPECT_EQ(OpenFile(utf8_path(), "rb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  FileInfo info{};
  EXPECT_NE(StatFile(utf8_path(), info), 0);
  EXPECT_EQ(KindOfFile(utf8_path()), FileKind::Missing);
  EXPECT_TRUE(Listing(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Names, PathsTest, ::testing::ValuesIn(kNames),
                         [](const auto& name) { return std::string(name.param.label); });

}  // namespace
}  // namespace orvane

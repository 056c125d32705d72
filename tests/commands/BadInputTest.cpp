// Bad input files, table-driven: what Write does with files it cannot use, and what Read does
// with targets it cannot write. Tests run as root in CI, where permission bits do not stop a
// read or a write: the unreadable and unwritable cases that must hold for every user use files
// whose transfers fail for root too (/proc/self/mem reads fail at offset 0 with EIO, writes to
// /proc/version fail with EIO); the permission-bit cases run again as user nobody for a user
// they do not stop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "tests/support/Fixture.h"
#include "tests/support/Unprivileged.h"

namespace orvane {
namespace {

using testing::EmulatorFixture;
using testing::Pattern;
using testing::ReadAll;
using ::testing::StartsWith;
using testing::TempDir;
using testing::WriteAll;

constexpr std::size_t MiB = 1024 * 1024;

enum class Expect {
  Refused,  // "Error: cannot read the file: …", nothing erased or written
  Written,  // the write completes with what the file holds
};

// Makes the file in `dir` and returns its path; empty to skip (with why in `skip`).
using MakePath = std::function<std::string(const std::filesystem::path& dir, std::string& skip)>;

// A test's name from a case's: its letters and digits, "_" for the rest.
template <typename Info>
std::string CaseName(const Info& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch)))
      ch = '_';
  }
  return name;
}

struct WriteCase {
  const char* name;
  MakePath make;
  Memory memory;
  Expect expect;
  std::int64_t written;  // the count in "Write size N is done."
};

std::string Sparse(const std::filesystem::path& path, std::uintmax_t size) {
  std::ofstream(path, std::ios::binary).put('\x5A');
  std::filesystem::resize_file(path, size);
  return path.string();
}

std::string Unreadable(const std::filesystem::path& dir, std::string& skip) {
  const auto path = dir / "no-permission.bin";
  WriteAll(path, Pattern(4096, 1));
  std::filesystem::permissions(path, std::filesystem::perms::none);
  if (std::ifstream(path)) {
    skip = "this user reads a file without read permission (root)";
    return {};
  }
  return path.string();
}

const WriteCase kWriteCases[] = {
    {"missing ROM", [](auto& d, auto&) { return (d / "missing.bin").string(); }, Memory::Rom,
     Expect::Refused, 0},
    {"missing SRAM", [](auto& d, auto&) { return (d / "missing.bin").string(); }, Memory::Sram,
     Expect::Refused, 0},
    {"missing folder", [](auto& d, auto&) { return (d / "no" / "file.bin").string(); }, Memory::Rom,
     Expect::Refused, 0},
    {"directory ROM",
     [](auto& d, auto&) {
       std::filesystem::create_directory(d / "folder");
       return (d / "folder").string();
     },
     Memory::Rom, Expect::Refused, 0},
    {"directory SRAM",
     [](auto& d, auto&) {
       std::filesystem::create_directory(d / "folder");
       return (d / "folder").string();
     },
     Memory::Sram, Expect::Refused, 0},
    {"no read permission ROM", Unreadable, Memory::Rom, Expect::Refused, 0},
    {"no read permission SRAM", Unreadable, Memory::Sram, Expect::Refused, 0},
    {"read fails (EIO) ROM", [](auto&, auto&) { return std::string("/proc/self/mem"); },
     Memory::Rom, Expect::Refused, 0},
    {"read fails (EIO) SRAM", [](auto&, auto&) { return std::string("/proc/self/mem"); },
     Memory::Sram, Expect::Refused, 0},
    {"empty ROM",
     [](auto& d, auto&) {
       WriteAll(d / "empty.bin", {});
       return (d / "empty.bin").string();
     },
     Memory::Rom, Expect::Written, 8 * MiB},
    {"empty SRAM",
     [](auto& d, auto&) {
       WriteAll(d / "empty.bin", {});
       return (d / "empty.bin").string();
     },
     Memory::Sram, Expect::Written, 0},
    {"9 MiB ROM (cut at 8 MiB)", [](auto& d, auto&) { return Sparse(d / "9MiB.bin", 9 * MiB); },
     Memory::Rom, Expect::Written, 8 * MiB},
    {"8 MiB + 1 SRAM", [](auto& d, auto&) { return Sparse(d / "big.bin", 8 * MiB + 1); },
     Memory::Sram, Expect::Refused, 0},
    {"endless ROM (/dev/zero)", [](auto&, auto&) { return std::string("/dev/zero"); }, Memory::Rom,
     Expect::Written, 8 * MiB},
    {"endless SRAM (/dev/zero)", [](auto&, auto&) { return std::string("/dev/zero"); },
     Memory::Sram, Expect::Refused, 0},
};

void PrintTo(const WriteCase& c, std::ostream* out) {
  *out << c.name;
}

class BadWriteFile : public ::testing::TestWithParam<WriteCase> {};

TEST_P(BadWriteFile, RefusedBeforeTheEraseOrWrittenAsItIs) {
  const WriteCase& c = GetParam();
  TempDir dir;
  std::string skip;
  const std::string path = c.make(dir.path(), skip);
  if (path.empty()) {
    if (testing::RanAsUnprivilegedUser())
      return;
    GTEST_SKIP() << skip;
  }
  EmulatorFixture f;
  f.console.operation_type = c.memory;
  f.console.auto_erase = true;
  f.console.open_path = path;
  const auto sram = Pattern(SramSize, 77);
  f.cartridge->WriteSram(0, sram);
  const std::vector<std::uint8_t> rom(f.cartridge->rom().begin(), f.cartridge->rom().end());

  const CommandResult result = RunProgram(f.context);
  const auto& log = f.console.log;
  EXPECT_EQ(f.console.events.back(), "idle");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "");
  const bool success = std::any_of(
      log.begin(), log.end(), [](const std::string& l) { return l.starts_with("Write size "); });
  if (c.expect == Expect::Refused) {
    EXPECT_EQ(result, CommandResult::Failed);
    ASSERT_EQ(log.size(), 4u) << ::testing::PrintToString(log);
    EXPECT_THAT(log[2], StartsWith("Error: cannot read the file: "));
    EXPECT_FALSE(success);
    EXPECT_FALSE(f.transport->model().erasing());
    EXPECT_TRUE(std::equal(rom.begin(), rom.end(), f.cartridge->rom().begin())) << "ROM touched";
    EXPECT_TRUE(std::equal(sram.begin(), sram.end(), f.cartridge->sram().begin()))
        << "SRAM touched";
    return;
  }
  EXPECT_EQ(result, CommandResult::Done) << ::testing::PrintToString(log);
  EXPECT_THAT(log, ::testing::Contains("Write size " + std::to_string(c.written) + " is done."));
}

INSTANTIATE_TEST_SUITE_P(Files, BadWriteFile, ::testing::ValuesIn(kWriteCases),
                         CaseName<::testing::TestParamInfo<WriteCase>>);

struct DumpCase {
  const char* name;
  MakePath make;
  const char* error;  // the start of the error line
};

const DumpCase kDumpCases[] = {
    {"missing folder", [](auto& d, auto&) { return (d / "no" / "dump.bin").string(); },
     "Error: file is not exists"},
    {"directory",
     [](auto& d, auto&) {
       std::filesystem::create_directory(d / "folder");
       return (d / "folder").string();
     },
     "Error: file is not exists"},
    {"read-only file",
     [](auto& d, std::string& skip) {
       const auto path = d / "read-only.bin";
       WriteAll(path, std::vector<std::uint8_t>{1, 2, 3});
       std::filesystem::permissions(path, std::filesystem::perms::owner_read);
       if (testing::OpensForWriting(path)) {
         skip = "this user writes a read-only file (root)";
         return std::string();
       }
       return path.string();
     },
     "Error: file cannot be written"},
    {"full disk (/dev/full)", [](auto&, auto&) { return std::string("/dev/full"); },
     "Error: writing the file failed: No space left on device, after 0 bytes"},
    {"write fails (EIO, /proc/version)", [](auto&, auto&) { return std::string("/proc/version"); },
     "Error: "},
};

void PrintTo(const DumpCase& c, std::ostream* out) {
  *out << c.name;
}

class BadDumpTarget : public ::testing::TestWithParam<DumpCase> {};

TEST_P(BadDumpTarget, ErrorLineAndNoSuccess) {
  const DumpCase& c = GetParam();
  TempDir dir;
  std::string skip;
  const std::string path = c.make(dir.path(), skip);
  if (path.empty()) {
    if (testing::RanAsUnprivilegedUser())
      return;
    GTEST_SKIP() << skip;
  }
  const auto before =
      std::filesystem::is_regular_file(path) ? ReadAll(path) : std::vector<std::uint8_t>{};
  EmulatorFixture f;
  f.console.dump_size_text = "16384";
  f.console.save_path = path;
  EXPECT_EQ(RunDump(f.context), CommandResult::Failed);
  const auto& log = f.console.log;
  EXPECT_EQ(f.console.events.back(), "idle");
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.back(), "");
  const auto errors = std::count_if(log.begin(), log.end(),
                                    [](const std::string& l) { return l.starts_with("Error: "); });
  EXPECT_EQ(errors, 1) << ::testing::PrintToString(log);
  EXPECT_THAT(log[log.size() - 2], StartsWith(c.error)) << ::testing::PrintToString(log);
  for (const auto& line : log)
    EXPECT_THAT(line, ::testing::Not(StartsWith("Read size ")));
  if (!before.empty()) {
    EXPECT_EQ(ReadAll(path), before) << "a file that could not be written changed";
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, BadDumpTarget, ::testing::ValuesIn(kDumpCases),
                         CaseName<::testing::TestParamInfo<DumpCase>>);

}  // namespace
}  // namespace orvane

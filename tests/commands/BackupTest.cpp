// The backups a change takes first, their folder and index, and restoring them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <csignal>
#endif
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>

#include "commands/BackupIndex.h"
#include "commands/BackupStore.h"
#include "commands/CancelRequested.h"
#include "platform/Checksum.h"
#include "tests/support/Fixture.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::EmulatorFixture;
using ::testing::HasSubstr;
using testing::Pattern;
using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

constexpr std::time_t kNewYear = 1767225600;  // 2026-01-01 00:00:00 UTC

std::string Sha256Of(std::span<const std::uint8_t> bytes) {
  Checksum sums;
  sums.Update(bytes);
  return sums.Values().sha256;
}

std::string TextOf(const fs::path& path) {
  const auto bytes = ReadAll(path);
  return {bytes.begin(), bytes.end()};
}

void WriteText(const fs::path& path, const std::string& text) {
  WriteAll(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::vector<BackupEntry> IndexIn(const fs::path& folder) {
  if (!fs::is_regular_file(folder / "index.json"))
    return {};
  return ParseBackupIndex(TextOf(folder / "index.json")).value_or(std::vector<BackupEntry>{});
}

// The names in `folder`, whatever they are: a temporary file left behind shows here. Not the
// file that stands for the folder's lock on Windows.
std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    names.insert(entry.path().filename().string());
#ifdef _WIN32
  names.erase("lock");
#endif
  return names;
}

std::vector<std::uint8_t> Bytes(std::span<const std::uint8_t> memory) {
  return {memory.begin(), memory.end()};
}

TEST(BackupName, TitleMemoryAndTime) {
  struct Case {
    std::string title;
    Memory memory;
    std::time_t when;
    int counter;
    const char* name;
  };
  const Case cases[] = {
      {"ORVANE DEMO CART", Memory::Sram, kNewYear, 1, "ORVANE DEMO CART-sram-20260101-000000.ram"},
      {"ORVANE DEMO CART", Memory::Sram, kNewYear, 2,
       "ORVANE DEMO CART-sram-20260101-000000-2.ram"},
      {"a/b:c*", Memory::Rom, kNewYear + 3661, 1, "a_b_c_-rom-20260101-010101.vb"},
      // Cut at a NUL, which would have cut a dump name's extension too.
      {std::string("AB\0CD", 5), Memory::Rom, kNewYear, 1, "AB-rom-20260101-000000.vb"},
      {"", Memory::Sram, kNewYear, 3, "backup-sram-20260101-000000-3.ram"},
      // Never read as an option where a command line gives the name back.
      {"-rf", Memory::Rom, kNewYear, 1, "_rf-rom-20260101-000000.vb"},
      {"\xE9t\xE9\n", Memory::Sram, kNewYear, 1, "\xC3\xA9t\xC3\xA9_-sram-20260101-000000.ram"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BackupFileName(c.title, c.memory, c.when, c.counter), c.name) << c.title;
}

TEST(BackupIndexText, ReadsBackWhatItWrites) {
  const std::vector<BackupEntry> entries{
      {"a-rom-20260101-000000.vb", "A \"quoted\" title", Memory::Rom, 8388608,
       "2026-01-01T00:00:00Z", std::string(64, 'a')},
      {"b-sram-20260101-000000.ram", "\xC3\xA9t\xC3\xA9", Memory::Sram, 8192,
       "2026-01-01T00:00:01Z", std::string(64, '0')},
  };
  EXPECT_EQ(ParseBackupIndex(BackupIndexText(entries)), entries);
  EXPECT_EQ(ParseBackupIndex(BackupIndexText({})), std::vector<BackupEntry>{});
}

TEST(BackupIndexText, RefusesAnythingButWellFormedEntries) {
  const std::string sha(64, 'f');
  const auto with = [&](const std::string& entry) {
    return "{\"version\": 1, \"backups\": [" + entry + "]}";
  };
  const auto entry = [&](const std::string& file, const std::string& memory,
                         const std::string& size, const std::string& hash) {
    return "{\"file\": \"" + file + "\", \"title\": \"T\", \"memory\": \"" + memory +
           "\", \"size\": " + size + ", \"time\": \"2026-01-01T00:00:00Z\", \"sha256\": \"" + hash +
           "\"}";
  };
  ASSERT_TRUE(ParseBackupIndex(with(entry("x.ram", "sram", "8192", sha))));
  const std::string refused[] = {
      "",
      "not json",
      "[]",
      "{}",
      "{\"version\": 2, \"backups\": []}",
      "{\"version\": 1, \"backups\": {}}",
      "{\"version\": 1}",
      with("1"),
      with(entry("../x.ram", "sram", "8192", sha)),
      with(entry("..", "sram", "8192", sha)),
      with(entry("", "sram", "8192", sha)),
      with(entry("a\\\\b", "sram", "8192", sha)),
      with(entry("x.ram", "flash", "8192", sha)),
      with(entry("x.ram", "sram", "-1", sha)),
      with(entry("x.ram", "sram", "1.5", sha)),
      with(entry("x.ram", "sram", "\"8192\"", sha)),
      with(entry("x.ram", "sram", "18446744073709551615", sha)),
      with(entry("x.ram", "sram", "8192", std::string(63, 'f'))),
      with(entry("x.ram", "sram", "8192", std::string(64, 'F'))),
      with("{\"file\": \"x.ram\"}"),
      with(entry("x.ram", "sram", "8192", sha)) + "trailing",
      std::string(100000, '['),
  };
  for (const std::string& text : refused)
    EXPECT_FALSE(ParseBackupIndex(text)) << text.substr(0, 200);
}

TEST(BackupStore, TwoInOneSecondGetTwoNamesAndTwoEntries) {
  TempDir dir;
  const BackupStore store(dir / "backups");
  const auto first = Pattern(SramSize, 1);
  const auto second = Pattern(SramSize, 2);
  const auto a = store.Save("CART", Memory::Sram, first, kNewYear);
  const auto b = store.Save("CART", Memory::Sram, second, kNewYear);
  ASSERT_EQ(a.error, "");
  ASSERT_EQ(b.error, "");
  EXPECT_EQ(a.path, (dir / "backups" / "CART-sram-20260101-000000.ram").string());
  EXPECT_EQ(b.path, (dir / "backups" / "CART-sram-20260101-000000-2.ram").string());
  EXPECT_EQ(ReadAll(a.path), first);
  EXPECT_EQ(ReadAll(b.path), second);
  const std::vector<BackupEntry> expected{
      {"CART-sram-20260101-000000.ram", "CART", Memory::Sram, 8192, "2026-01-01T00:00:00Z",
       Sha256Of(first)},
      {"CART-sram-20260101-000000-2.ram", "CART", Memory::Sram, 8192, "2026-01-01T00:00:00Z",
       Sha256Of(second)},
  };
  EXPECT_EQ(IndexIn(dir / "backups"), expected);
  // No temporary file is left beside them.
  EXPECT_EQ(NamesIn(dir / "backups"),
            (std::set<std::string>{"CART-sram-20260101-000000.ram",
                                   "CART-sram-20260101-000000-2.ram", "index.json"}));
  // Newest first: the later of one second comes first.
  const auto listing = store.List();
  ASSERT_EQ(listing.error, "");
  ASSERT_EQ(listing.entries.size(), 2u);
  EXPECT_EQ(listing.entries[0].file, expected[1].file);
}

TEST(BackupStore, ListsNewestFirstByTime) {
  TempDir dir;
  const BackupStore store(dir / "backups");
  for (const std::time_t when : {kNewYear + 60, kNewYear, kNewYear + 3600})
    ASSERT_EQ(store.Save("T", Memory::Sram, Pattern(SramSize, 1), when).error, "");
  const auto listing = store.List();
  std::vector<std::string> times;
  for (const auto& entry : listing.entries)
    times.push_back(entry.time);
  EXPECT_THAT(times, ::testing::ElementsAre("2026-01-01T01:00:00Z", "2026-01-01T00:01:00Z",
                                            "2026-01-01T00:00:00Z"));
}

TEST(BackupStore, SavesAtOnceKeepEveryEntry) {
  TempDir dir;
  const BackupStore store(dir / "backups");
  constexpr int kEach = 8;
  const auto save = [&](std::uint8_t seed) {
    for (int i = 0; i < kEach; ++i)
      EXPECT_EQ(store.Save("T", Memory::Sram, Pattern(SramSize, seed), kNewYear).error, "");
  };
  std::thread one(save, 1);
  std::thread two(save, 2);
  one.join();
  two.join();
  const auto entries = IndexIn(dir / "backups");
  EXPECT_EQ(entries.size(), 2u * kEach);
  std::set<std::string> files;
  for (const auto& entry : entries) {
    files.insert(entry.file);
    EXPECT_EQ(Sha256Of(ReadAll(dir / "backups" / entry.file)), entry.sha256) << entry.file;
  }
  EXPECT_EQ(files.size(), 2u * kEach);
}

TEST(BackupStore, AnUnreadableIndexIsKeptAsideAndANewOneStarted) {
  TempDir dir;
  const fs::path folder = dir / "backups";
  const BackupStore store(folder);
  const auto first = store.Save("T", Memory::Sram, Pattern(SramSize, 1), kNewYear);
  ASSERT_EQ(first.error, "");
  WriteText(folder / "index.json", "{\"version\": 1, \"backups\": [garbage");

  EXPECT_THAT(store.List().error, HasSubstr("cannot be read"));
  const auto second = store.Save("T", Memory::Sram, Pattern(SramSize, 2), kNewYear + 1);
  ASSERT_EQ(second.error, "");
  ASSERT_EQ(second.notes.size(), 1u);
  EXPECT_THAT(second.notes[0], HasSubstr((folder / "index.json.corrupt-1").string()));
  EXPECT_EQ(TextOf(folder / "index.json.corrupt-1"), "{\"version\": 1, \"backups\": [garbage");
  // The earlier backup's file stays; the new index lists the new backup alone.
  EXPECT_EQ(ReadAll(first.path), Pattern(SramSize, 1));
  const auto entries = IndexIn(folder);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ((folder / entries[0].file).string(), second.path);

  // A second bad index goes beside the first, never over it.
  WriteText(folder / "index.json", "[]");
  ASSERT_EQ(store.Save("T", Memory::Sram, Pattern(SramSize, 3), kNewYear + 2).error, "");
  EXPECT_EQ(TextOf(folder / "index.json.corrupt-2"), "[]");
}

TEST(BackupStore, FailsWhereNothingCanBeKept) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> spoil;
    const char* error;
  };
  const Case cases[] = {
      {"folder is a file", [](const fs::path& folder) { WriteText(folder, "x"); },
       "cannot make the folder"},
      {"index is a folder",
       [](const fs::path& folder) { fs::create_directories(folder / "index.json"); },
       "cannot read"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path folder = dir / "backups";
    c.spoil(folder);
    const auto saved = BackupStore(folder).Save("T", Memory::Sram, Pattern(SramSize, 1), kNewYear);
    EXPECT_EQ(saved.path, "") << c.name;
    EXPECT_THAT(saved.error, HasSubstr(c.error)) << c.name;
    if (fs::is_directory(folder)) {
      EXPECT_EQ(NamesIn(folder), std::set<std::string>{"index.json"}) << c.name;
    }
  }
}

TEST(BackupStore, LoadRefusesWhatItCannotVouchFor) {
  struct Case {
    const char* name;
    std::function<std::string(const fs::path& folder, const std::string& file)> arrange;
    const char* error;  // empty: it loads
  };
  const Case cases[] = {
      {"by name", [](const fs::path&, const std::string& file) { return file; }, ""},
      {"by path",
       [](const fs::path& folder, const std::string& file) { return (folder / file).string(); },
       ""},
      {"a changed byte",
       [](const fs::path& folder, const std::string& file) {
         auto bytes = ReadAll(folder / file);
         bytes[100] ^= 1;
         WriteAll(folder / file, bytes);
         return file;
       },
       "has changed since it was taken"},
      {"cut short",
       [](const fs::path& folder, const std::string& file) {
         fs::resize_file(folder / file, 4096);
         return file;
       },
       "holds 4096 bytes"},
      {"not in the index",
       [](const fs::path& folder, const std::string&) {
         WriteAll(folder / "other.ram", Pattern(SramSize, 1));
         return std::string("other.ram");
       },
       "is not in the backup index"},
      {"a copy elsewhere under a listed name, changed",
       [](const fs::path& folder, const std::string& file) {
         const fs::path copy = folder.parent_path() / file;
         WriteAll(copy, Pattern(SramSize, 9));
         return copy.string();
       },
       "has changed since it was taken"},
      {"an index whose size is not the memory's",
       [](const fs::path& folder, const std::string& file) {
         auto entries = IndexIn(folder);
         entries[0].size = 4096;
         WriteText(folder / "index.json", BackupIndexText(entries));
         return file;
       },
       "not the 8192 of the SRAM"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path folder = dir / "backups";
    const BackupStore store(folder);
    const auto saved = store.Save("T", Memory::Sram, Pattern(SramSize, 1), kNewYear);
    ASSERT_EQ(saved.error, "");
    const std::string file = fs::path(saved.path).filename().string();
    const auto loaded = store.Load(c.arrange(folder, file));
    if (std::string(c.error).empty()) {
      EXPECT_EQ(loaded.error, "") << c.name;
      EXPECT_EQ(loaded.bytes, Pattern(SramSize, 1)) << c.name;
      EXPECT_EQ(loaded.entry.memory, Memory::Sram) << c.name;
    } else {
      EXPECT_THAT(loaded.error, HasSubstr(c.error)) << c.name;
      EXPECT_TRUE(loaded.bytes.empty()) << c.name;
    }
  }
}

// The commands that change a memory, on the emulator, with the fixture's backup folder.
enum class Change { WriteRom, WriteRomNoErase, WriteSram, EraseRom, EraseSram };

struct ChangeRun {
  explicit ChangeRun(FaultPlan faults = {}) : f(std::move(faults)) {
    f.cartridge->WriteSram(0, Pattern(SramSize, 5));
    sram_before = Bytes(f.cartridge->sram());
    rom_before = Bytes(f.cartridge->rom());
    WriteAll(image, Pattern(4096, 7));
  }
  fs::path folder() const { return f.context.backup_folder; }
  CommandResult Do(Change change) {
    const bool sram = change == Change::WriteSram || change == Change::EraseSram;
    f.console.operation_type = sram ? Memory::Sram : Memory::Rom;
    f.console.auto_erase = change != Change::WriteRomNoErase;
    f.console.open_path = image.string();
    const bool erase = change == Change::EraseRom || change == Change::EraseSram;
    return erase ? RunErase(f.context) : RunProgram(f.context);
  }
  std::vector<BackupEntry> Backups() const { return IndexIn(folder()); }
  const ChipCounters& counters() { return f.transport->model().counters(); }

  EmulatorFixture f;
  TempDir files;
  fs::path image = files / "image.bin";
  std::vector<std::uint8_t> sram_before;
  std::vector<std::uint8_t> rom_before;
};

bool Logged(const std::vector<std::string>& log, const std::string& start) {
  return std::any_of(log.begin(), log.end(),
                     [&](const auto& line) { return line.starts_with(start); });
}

TEST(BackupBeforeChange, TakenWhereDueAndOnlyThere) {
  struct Case {
    Change change;
    bool backup_rom;
    std::optional<Memory> taken;
  };
  const Case cases[] = {
      {Change::WriteSram, false, Memory::Sram}, {Change::EraseSram, false, Memory::Sram},
      {Change::WriteSram, true, Memory::Sram},  {Change::EraseRom, false, std::nullopt},
      {Change::EraseRom, true, Memory::Rom},    {Change::WriteRom, false, std::nullopt},
      {Change::WriteRom, true, Memory::Rom},    {Change::WriteRomNoErase, true, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto label = ::testing::Message() << static_cast<int>(c.change) << " " << c.backup_rom;
    ChangeRun run;
    run.f.console.backup_rom = c.backup_rom;
    ASSERT_EQ(run.Do(c.change), CommandResult::Done) << label;
    const auto backups = run.Backups();
    if (!c.taken) {
      EXPECT_TRUE(backups.empty()) << label;
      EXPECT_FALSE(Logged(run.f.console.log, "ROM backup: ")) << label;
      continue;
    }
    ASSERT_EQ(backups.size(), 1u) << label;
    const BackupEntry& entry = backups[0];
    const auto& before = *c.taken == Memory::Rom ? run.rom_before : run.sram_before;
    EXPECT_EQ(entry.memory, *c.taken) << label;
    EXPECT_EQ(entry.title, "ORVANE DEMO CART") << label;
    EXPECT_EQ(entry.size, static_cast<std::int64_t>(before.size())) << label;
    EXPECT_EQ(entry.time, "2026-01-01T00:00:00Z") << label;
    EXPECT_EQ(entry.sha256, Sha256Of(before)) << label;
    EXPECT_EQ(ReadAll(run.folder() / entry.file), before) << label;
    const std::string line = std::string(*c.taken == Memory::Rom ? "ROM" : "SRAM") +
                             " backup: " + (run.folder() / entry.file).string();
    EXPECT_EQ(std::count(run.f.console.log.begin(), run.f.console.log.end(), line), 1) << label;
  }
}

// A backup that is due and fails leaves the chip as it was: nothing erased, nothing written.
TEST(BackupBeforeChange, AFailedBackupStopsTheCommandBeforeTheChip) {
  struct Case {
    const char* name;
    Change change;
    std::vector<std::string> faults;
    std::function<void(const fs::path& folder)> spoil;
    const char* error;
  };
  const auto none = [](const fs::path&) {};
  const Case cases[] = {
      // Transfer 0 is the title; the ROM's blocks follow.
      {"ROM read times out", Change::EraseRom, {"timeout@3"}, none, "the ROM backup failed: "},
      // A short read is tried again three times: each try comes back short.
      {"ROM read short",
       Change::WriteRom,
       {"short-read@100", "short-read@101", "short-read@102", "short-read@103"},
       none,
       "the ROM backup failed: "},
      {"SRAM read short",
       Change::WriteSram,
       {"short-read@2", "short-read@3", "short-read@4", "short-read@5"},
       none,
       "the SRAM backup failed: "},
      {"title unread", Change::EraseSram, {"timeout@0"}, none, "the SRAM backup failed: "},
      {"folder is a file",
       Change::EraseSram,
       {},
       [](const fs::path& folder) { WriteText(folder, "x"); },
       "cannot make the folder"},
      {"index is a folder",
       Change::WriteSram,
       {},
       [](const fs::path& folder) { fs::create_directories(folder / "index.json"); },
       "the SRAM backup failed: "},
  };
  for (const Case& c : cases) {
    ChangeRun run(testing::PlanOf(c.faults));
    run.f.console.backup_rom = true;
    c.spoil(run.folder());
    EXPECT_EQ(run.Do(c.change), CommandResult::Failed) << c.name;
    EXPECT_EQ(run.counters(), ChipCounters{}) << c.name;
    EXPECT_EQ(Bytes(run.f.cartridge->sram()), run.sram_before) << c.name;
    EXPECT_TRUE(Bytes(run.f.cartridge->rom()) == run.rom_before) << c.name;
    EXPECT_THAT(run.f.context.report.error, HasSubstr(c.error)) << c.name;
    EXPECT_THAT(run.f.context.report.error, HasSubstr("nothing was changed")) << c.name;
    EXPECT_FALSE(Logged(run.f.console.log, "Erasing...")) << c.name;
    EXPECT_FALSE(Logged(run.f.console.log, "Writing...")) << c.name;
    EXPECT_TRUE(run.Backups().empty()) << c.name;
  }
}

TEST(BackupBeforeChange, CancelWhileBackingUpChangesNothing) {
  ChangeRun run;
  run.f.console.backup_rom = true;
  run.f.console.on_pump = [](int pump) {
    if (pump == 10)
      CancelRequested = true;
  };
  EXPECT_EQ(run.Do(Change::EraseRom), CommandResult::Cancelled);
  EXPECT_EQ(run.counters(), ChipCounters{});
  EXPECT_TRUE(run.Backups().empty());
  EXPECT_THAT(run.f.context.report.error, HasSubstr("nothing was changed"));
}

#ifndef _WIN32
// The command on a disk too full for the backup, in a child of its own: a file size limit makes
// every write past it fail, as a full disk does. Exits 0 when all held, else a bit for each
// thing that did not.
[[noreturn]] void RunOnAFullDisk(Change change) {
  ChangeRun run;
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit small{4096, 4096};
  setrlimit(RLIMIT_FSIZE, &small);
  const bool failed = run.Do(change) == CommandResult::Failed;
  const bool untouched =
      run.counters() == ChipCounters{} && Bytes(run.f.cartridge->sram()) == run.sram_before;
  const bool said = run.f.context.report.error.find("File too large") != std::string::npos;
  const bool no_file = NamesIn(run.folder()).empty();
  std::_Exit((failed ? 0 : 1) | (untouched ? 0 : 2) | (said ? 0 : 4) | (no_file ? 0 : 8));
}

TEST(BackupBeforeChange, AFullDiskStopsTheCommandBeforeTheChip) {
  for (const Change change : {Change::EraseSram, Change::WriteSram})
    EXPECT_EXIT(RunOnAFullDisk(change), ::testing::ExitedWithCode(0), "");
}
#endif

TEST(Restore, WritesABackupBackAndVerifiesIt) {
  for (const Memory memory : {Memory::Sram, Memory::Rom}) {
    ChangeRun run;
    run.f.console.backup_rom = true;
    ASSERT_EQ(run.Do(memory == Memory::Rom ? Change::EraseRom : Change::EraseSram),
              CommandResult::Done);
    const auto backups = run.Backups();
    ASSERT_EQ(backups.size(), 1u);
    run.f.console.backup_rom = false;
    run.f.console.open_path = backups[0].file;
    run.f.console.log.clear();
    EXPECT_EQ(RunRestore(run.f.context), CommandResult::Done) << run.f.context.report.error;
    EXPECT_EQ(run.f.console.backup_folders.back(), run.folder().string());
    if (memory == Memory::Rom) {
      EXPECT_TRUE(Bytes(run.f.cartridge->rom()) == run.rom_before);
      EXPECT_TRUE(Logged(run.f.console.log, "Erasing..."));
      EXPECT_TRUE(Logged(run.f.console.log, "Verified 8388608 bytes: the ROM matches"));
      EXPECT_EQ(run.Backups().size(), 1u) << "a ROM backup only when asked";
    } else {
      EXPECT_EQ(Bytes(run.f.cartridge->sram()), run.sram_before);
      EXPECT_TRUE(Logged(run.f.console.log, "Verified 8192 bytes: the SRAM matches"));
      // The cleared SRAM the restore replaced was backed up first.
      const auto after = run.Backups();
      ASSERT_EQ(after.size(), 2u);
      EXPECT_EQ(after[1].sha256, Sha256Of(std::vector<std::uint8_t>(SramSize, 0)));
    }
  }
}

TEST(Restore, RefusesBeforeTouchingTheProgrammer) {
  struct Case {
    const char* name;
    Memory backup_of;
    Memory restore_to;
    std::function<std::string(const fs::path& folder, const std::string& file)> arrange;
    const char* error;
  };
  const auto same = [](const fs::path&, const std::string& file) { return file; };
  const Case cases[] = {
      {"the other memory", Memory::Sram, Memory::Rom, same,
       "it is a backup of the SRAM, not of the ROM"},
      {"changed", Memory::Sram, Memory::Sram,
       [](const fs::path& folder, const std::string& file) {
         WriteAll(folder / file, Pattern(SramSize, 8));
         return file;
       },
       "has changed since it was taken"},
      {"not in the index", Memory::Sram, Memory::Sram,
       [](const fs::path& folder, const std::string& file) {
         fs::copy_file(folder / file, folder / "copy.ram");
         return std::string("copy.ram");
       },
       "is not in the backup index"},
  };
  for (const Case& c : cases) {
    ChangeRun run;
    ASSERT_EQ(run.Do(c.backup_of == Memory::Sram ? Change::EraseSram : Change::EraseRom),
              CommandResult::Done);
    const auto cleared_sram = Bytes(run.f.cartridge->sram());
    const auto rom = Bytes(run.f.cartridge->rom());
    run.f.transport->model().ResetCounters();
    const int opens = run.f.transport->opens();
    run.f.console.operation_type = c.restore_to;
    run.f.console.open_path = c.arrange(run.folder(), run.Backups().at(0).file);
    EXPECT_EQ(RunRestore(run.f.context), CommandResult::Failed) << c.name;
    EXPECT_THAT(run.f.context.report.error, HasSubstr(c.error)) << c.name;
    EXPECT_TRUE(Logged(run.f.console.log, "Error: cannot restore ")) << c.name;
    EXPECT_EQ(run.f.transport->opens(), opens) << c.name;
    EXPECT_EQ(run.counters(), ChipCounters{}) << c.name;
    EXPECT_EQ(Bytes(run.f.cartridge->sram()), cleared_sram) << c.name;
    EXPECT_TRUE(Bytes(run.f.cartridge->rom()) == rom) << c.name;
  }
}

}  // namespace
}  // namespace orvane

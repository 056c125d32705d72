#include "commands/BackupStore.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <system_error>
#include <thread>

#include "commands/ProposedName.h"
#include "link/Codes.h"
#include "platform/Checksum.h"
#include "platform/Files.h"
#include "platform/FolderLock.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

// Far above any real index (an entry is under 300 bytes), so an endless or huge file is
// refused as corrupt rather than read into memory.
constexpr std::size_t kIndexLimit = std::size_t{16} << 20;
// Another program holds the lock only while it writes a file and the index: wait for it.
constexpr auto kLockRetry = std::chrono::milliseconds(20);
constexpr int kLockTries = 500;
constexpr int kNameTries = 1000;

std::string Utf8(const fs::path& path) {
  return Utf8FromPath(path);
}

std::string Sha256Of(std::span<const std::uint8_t> bytes) {
  Checksum sums;
  sums.Update(bytes);
  return sums.Values().sha256;
}

std::string RandomSuffix() {
  std::random_device random;
  return std::to_string(random());
}

struct IndexState {
  std::vector<BackupEntry> entries;
  bool corrupt = false;
  std::string error;  // the index exists but could not be read
};

IndexState ReadIndex(const fs::path& path) {
  IndexState state;
  const std::string name = Utf8(path);
  if (KindOfFile(name) == FileKind::Missing)
    return state;
  FileData data = ReadFilePrefix(name, kIndexLimit + 1);
  if (!data.ok()) {
    state.error = "cannot read " + name + ": " + data.error;
    return state;
  }
  const std::string_view text(reinterpret_cast<const char*>(data.bytes.data()), data.bytes.size());
  auto entries = data.bytes.size() > kIndexLimit ? std::nullopt : ParseBackupIndex(text);
  if (!entries)
    state.corrupt = true;
  else
    state.entries = std::move(*entries);
  return state;
}

// Writes `bytes` under a new temporary name in `folder`, synced to the disk. The name, or an
// error.
struct Written {
  fs::path temp;
  std::string error;
};
Written WriteTemporary(const fs::path& folder, const std::string& name,
                       std::span<const std::uint8_t> bytes) {
  Written written;
  OutputFile file;
  for (int tries = 0; tries < 16; ++tries) {
    written.temp = folder / PathFromUtf8("." + name + "." + RandomSuffix() + ".tmp");
    file = OutputFile(Utf8(written.temp), OutputFile::Mode::New);
    if (file.is_open() || !file.name_taken())
      break;
  }
  if (!file.is_open()) {
    written.error = file.error();
    written.temp.clear();
    return written;
  }
  if (!file.Write(bytes) || !file.Sync() || !file.Close()) {
    written.error = file.error();
    file.Close();
    std::error_code ec;
    fs::remove(written.temp, ec);
    written.temp.clear();
  }
  return written;
}

// Gives `temp` the first of `name_for(1)`, `name_for(2)`, … that is not taken. The path, or an
// error; `temp` is then left where it was (it may be an index kept aside, never to be lost).
Written MoveToFreeName(const fs::path& folder, const fs::path& temp,
                       const std::function<std::string(int)>& name_for) {
  Written moved;
  for (int counter = 1; counter <= kNameTries; ++counter) {
    const fs::path target = folder / PathFromUtf8(name_for(counter));
    bool taken = false;
    moved.error = MoveToNewName(Utf8(temp), Utf8(target), taken);
    if (moved.error.empty()) {
      moved.temp = target;
      return moved;
    }
    if (!taken)
      break;
  }
  return moved;
}

std::string WriteIndex(const fs::path& folder, const fs::path& index,
                       const std::vector<BackupEntry>& entries) {
  const std::string text = BackupIndexText(entries);
  const Written written =
      WriteTemporary(folder, "index.json",
                     std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!written.error.empty())
    return written.error;
  std::string error = MoveReplacing(Utf8(written.temp), Utf8(index));
  if (!error.empty()) {
    std::error_code ec;
    fs::remove(written.temp, ec);
  }
  return error;
}

// Holds the folder's lock, waiting a while for another program to finish with it.
std::string Lock(std::optional<FolderLock>& lock, const fs::path& folder) {
  for (int tries = 0; tries < kLockTries; ++tries) {
    lock.emplace(folder);
    if (lock->state() == FolderLock::State::Held)
      return {};
    if (lock->state() == FolderLock::State::Failed)
      return "cannot lock " + Utf8(folder) + ": " + lock->error();
    lock.reset();
    std::this_thread::sleep_for(kLockRetry);
  }
  return "another program holds the lock of " + Utf8(folder);
}

std::int64_t MemorySize(Memory memory) {
  return static_cast<std::int64_t>(memory == Memory::Rom ? RomSize : SramSize);
}

}  // namespace

std::string BackupFileName(std::string_view title, Memory memory, std::time_t when, int counter) {
  // Cut at a NUL here, so the extension always stays.
  const std::string proposed = ProposedFileName(title.substr(0, title.find('\0')), memory);
  const std::size_t dot = proposed.rfind('.');
  std::string stem = proposed.substr(0, dot);
  if (stem.empty())
    stem = "backup";
  // The name is given back on command lines (`restore NAME`), where a leading "-" would read
  // as an option.
  if (stem.front() == '-')
    stem.front() = '_';
  std::string name =
      stem + "-" + std::string(MemoryName(memory)) + "-" + UtcTimeText(when, "%Y%m%d-%H%M%S");
  if (counter > 1)
    name += "-" + std::to_string(counter);
  return name + proposed.substr(dot);
}

BackupStore::Saved BackupStore::Save(std::string_view title, Memory memory,
                                     std::span<const std::uint8_t> bytes, std::time_t when) const {
  Saved saved;
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) {
    saved.error = "cannot make the folder " + Utf8(folder_) + ": " + ec.message();
    return saved;
  }
  std::optional<FolderLock> lock;
  if (saved.error = Lock(lock, folder_); !saved.error.empty())
    return saved;

  IndexState index = ReadIndex(IndexPath());
  if (!index.error.empty()) {
    saved.error = index.error;
    return saved;
  }
  if (index.corrupt) {
    const Written aside = MoveToFreeName(folder_, IndexPath(), [](int counter) {
      return "index.json.corrupt-" + std::to_string(counter);
    });
    if (!aside.error.empty()) {
      saved.error = "cannot keep the unreadable index aside: " + aside.error;
      return saved;
    }
    saved.notes.push_back("The backup index could not be read: it is kept as " + Utf8(aside.temp) +
                          ", and a new index is started.");
  }

  const std::string first_name = BackupFileName(title, memory, when, 1);
  const Written temp = WriteTemporary(folder_, first_name, bytes);
  if (!temp.error.empty()) {
    saved.error = "cannot write the backup in " + Utf8(folder_) + ": " + temp.error;
    return saved;
  }
  const Written placed = MoveToFreeName(folder_, temp.temp, [&](int counter) {
    return BackupFileName(title, memory, when, counter);
  });
  if (!placed.error.empty()) {
    fs::remove(temp.temp, ec);
    saved.error = "cannot name the backup in " + Utf8(folder_) + ": " + placed.error;
    return saved;
  }

  BackupEntry entry;
  entry.file = Utf8(placed.temp.filename());
  entry.title = DisplayTitle(title);
  entry.memory = memory;
  entry.size = static_cast<std::int64_t>(bytes.size());
  entry.time = UtcTimeText(when, "%Y-%m-%dT%H:%M:%SZ");
  entry.sha256 = Sha256Of(bytes);
  index.entries.push_back(entry);
  if (std::string error = WriteIndex(folder_, IndexPath(), index.entries); !error.empty()) {
    // A backup the index does not list could never be restored: it goes, and the change waits.
    fs::remove(placed.temp, ec);
    saved.error = "cannot write the backup index " + Utf8(IndexPath()) + ": " + error;
    return saved;
  }
  saved.path = Utf8(placed.temp);
  return saved;
}

BackupStore::Listing BackupStore::List() const {
  Listing listing;
  IndexState index = ReadIndex(IndexPath());
  if (!index.error.empty()) {
    listing.error = index.error;
    return listing;
  }
  if (index.corrupt) {
    listing.error = "the backup index " + Utf8(IndexPath()) +
                    " cannot be read; the next backup keeps it aside and starts a new one";
    return listing;
  }
  listing.entries = std::move(index.entries);
  // The index grows in the order backups were taken: newest first is that order reversed,
  // and a stable sort by time keeps it for backups of one second.
  std::reverse(listing.entries.begin(), listing.entries.end());
  std::stable_sort(listing.entries.begin(), listing.entries.end(),
                   [](const BackupEntry& a, const BackupEntry& b) { return a.time > b.time; });
  return listing;
}

BackupStore::Loaded BackupStore::Load(const std::string& name_or_path) const {
  Loaded loaded;
  const fs::path given = PathFromUtf8(name_or_path);
  const std::string name = Utf8(given.filename());
  const IndexState index = ReadIndex(IndexPath());
  if (!index.error.empty() || index.corrupt) {
    loaded.error = index.error.empty() ? "the backup index " + Utf8(IndexPath()) + " cannot be read"
                                       : index.error;
    return loaded;
  }
  const auto found = std::find_if(index.entries.begin(), index.entries.end(),
                                  [&](const BackupEntry& entry) { return entry.file == name; });
  if (found == index.entries.end()) {
    loaded.error = name + " is not in the backup index " + Utf8(IndexPath());
    return loaded;
  }
  loaded.entry = *found;
  const fs::path path = given.has_parent_path() ? given : folder_ / given;
  loaded.path = Utf8(path);
  const std::int64_t expected = MemorySize(found->memory);
  const char* memory = found->memory == Memory::Rom ? "ROM" : "SRAM";
  if (found->size != expected) {
    loaded.error = "the index gives " + name + " " + std::to_string(found->size) +
                   " bytes, not the " + std::to_string(expected) + " of the " + memory;
    return loaded;
  }
  FileData data = ReadFilePrefix(loaded.path, static_cast<std::size_t>(expected) + 1);
  if (!data.ok()) {
    loaded.error = "cannot read " + loaded.path + ": " + data.error;
    return loaded;
  }
  if (static_cast<std::int64_t>(data.bytes.size()) != expected) {
    loaded.error = loaded.path + " holds " + std::to_string(data.bytes.size()) +
                   " bytes, not the " + std::to_string(expected) + " of its " + memory + " backup";
    return loaded;
  }
  if (Sha256Of(data.bytes) != found->sha256) {
    loaded.error = loaded.path +
                   " has changed since it was taken: its SHA-256 no longer matches "
                   "the index";
    return loaded;
  }
  loaded.bytes = std::move(data.bytes);
  return loaded;
}

}  // namespace orvane

#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/BackupIndex.h"

namespace orvane {

// The name a backup is kept under: the title sanitised as a proposed dump name is (and a leading
// "-" made "_"), then the memory and the time (UTC), then the dump's extension:
// "Title-sram-20260101-000000.ram". A `counter` above 1 comes before the extension
// ("…-000000-2.ram").
std::string BackupFileName(std::string_view title, Memory memory, std::time_t when, int counter);

// The backups folder and its index.json. A backup is written under a temporary name, synced
// and only then given its own name (never one that is taken); the index is rewritten whole
// under a temporary name and renamed over the old one, all under the folder's lock. So a crash
// leaves at worst a stray temporary file or a backup the index does not know, never an entry
// for a half-written file, and two programs at once never lose each other's entries.
//
// An index that cannot be parsed is moved aside ("index.json.corrupt-1", …) and a new one is
// started: the backup files themselves are never touched, and the old index stays to be read.
class BackupStore {
 public:
  explicit BackupStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
  const std::filesystem::path& folder() const { return folder_; }

  struct Saved {
    std::string path;                // UTF-8; empty when it failed
    std::string error;               // empty on success
    std::vector<std::string> notes;  // said to the user either way (an index kept aside)
  };
  Saved Save(std::string_view title, Memory memory, std::span<const std::uint8_t> bytes,
             std::time_t when) const;

  struct Listing {
    std::vector<BackupEntry> entries;  // newest first
    std::string error;                 // the index could not be read; empty when it could
  };
  Listing List() const;

  struct Loaded {
    BackupEntry entry;
    std::string path;  // where the bytes were read from (UTF-8)
    std::vector<std::uint8_t> bytes;
    std::string error;  // why it must not be restored; empty when it may
  };
  // A backup given by its file name or by a path to it, read and checked against its index
  // entry: listed, of the size its memory holds, its SHA-256 unchanged.
  Loaded Load(const std::string& name_or_path) const;

 private:
  std::filesystem::path IndexPath() const { return folder_ / "index.json"; }

  std::filesystem::path folder_;
};

}  // namespace orvane

#include "cli/BackupList.h"

#include <iostream>

#include "cli/Json.h"
#include "cli/Options.h"
#include "commands/BackupStore.h"
#include "platform/DataFolder.h"
#include "platform/Paths.h"

namespace orvane {

namespace {

// "2026-01-01T00:00:00Z  sram     8192  Title  name" - fixed columns up to the title, which
// is the one part of any width.
std::string HumanLine(const BackupEntry& entry) {
  std::string memory(MemoryName(entry.memory));
  memory.resize(5, ' ');
  std::string size = std::to_string(entry.size);
  size.insert(0, size.size() < 8 ? 8 - size.size() : 0, ' ');
  return entry.time + "  " + memory + size + "  " + entry.title + "  " + entry.file;
}

}  // namespace

int ListBackups(bool json, LineOutput& out) {
  const auto folder = BackupFolder();
  if (!folder) {
    std::cerr << "orvane-cli: backups: no folder for backups (HOME is not set)\n";
    return ExitFailed;
  }
  const BackupStore::Listing listing = BackupStore(*folder).List();
  if (!listing.error.empty()) {
    std::cerr << "orvane-cli: backups: " << listing.error << "\n";
    return ExitFailed;
  }
  if (!json && listing.entries.empty())
    std::cerr << "orvane-cli: no backups in " << Utf8FromPath(*folder) << "\n";
  for (const BackupEntry& entry : listing.entries) {
    const std::string path = Utf8FromPath(*folder / PathFromUtf8(entry.file));
    out.WriteLine(json ? ToJson(entry, path) : HumanLine(entry));
  }
  if (out.error()) {
    std::cerr << "orvane-cli: cannot write to stdout: " << *out.error() << "\n";
    return ExitFailed;
  }
  return ExitDone;
}

}  // namespace orvane

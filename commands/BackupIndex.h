#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/Memory.h"

namespace orvane {

// One backup as the index beside the backups records it.
struct BackupEntry {
  std::string file;   // its name in the backups folder, never a path
  std::string title;  // the cartridge's title as shown (UTF-8)
  Memory memory = Memory::Rom;
  std::int64_t size = 0;
  std::string time;    // when it was taken, UTC, as "2026-01-01T00:00:00Z"
  std::string sha256;  // 64 lower-case hexadecimal digits

  bool operator==(const BackupEntry&) const = default;
};

// "rom" or "sram", as the index and the JSON output name a memory.
std::string_view MemoryName(Memory memory);

// The index's text is outside input (anyone may edit it): nothing unless it is an object whose
// "backups" array holds only well-formed entries (a plain file name, a known memory, a size
// that is no negative, a SHA-256 of 64 hexadecimal digits, strings where strings belong).
std::optional<std::vector<BackupEntry>> ParseBackupIndex(std::string_view text);
// The index as it is written: one object, an entry a line.
std::string BackupIndexText(const std::vector<BackupEntry>& entries);

}  // namespace orvane

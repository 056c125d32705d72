// The backup index, which anyone may edit, parsed from any bytes: no crash, no hang, and what
// it accepts is what it writes back, with plain file names only.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "commands/BackupIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto entries = ParseBackupIndex(text);
  if (!entries)
    return 0;
  for (const BackupEntry& entry : *entries) {
    if (entry.file.find_first_of("/\\") != std::string::npos || entry.file == ".." ||
        entry.size < 0 || entry.sha256.size() != 64)
      std::abort();
  }
  if (ParseBackupIndex(BackupIndexText(*entries)) != entries)
    std::abort();
  return 0;
}

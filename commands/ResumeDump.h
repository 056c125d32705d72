#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "commands/Commands.h"
#include "commands/DumpFile.h"
#include "platform/Checksum.h"

namespace orvane {

// What a resumed dump continues: the file it ends in, and the file whose bytes it keeps. Given
// "NAME.partial" (what a failed dump leaves), it ends in NAME; given NAME, it keeps the bytes of
// NAME.partial when there is one, else those of NAME itself (a dump that Cancel cut short).
struct ResumeFiles {
  std::string target;
  std::string kept;
};
ResumeFiles ResumeFilesFor(const std::string& path);

// How far the kept bytes carry a resumed dump.
struct ResumePoint {
  std::int64_t from = 0;               // the kept bytes: whole blocks, at most `total`
  std::optional<std::string> failure;  // why it cannot go on, for the error line
};

// Reads the kept file's whole blocks (a block cut short is dropped), checks the last of them
// against the cartridge's block at that address (read with `code`), then writes them into
// `file` and adds them to `sums`. Logs where the dump goes on.
ResumePoint ContinueDump(CommandContext& context, const std::string& kept, std::int64_t total,
                         std::uint8_t code, DumpFile& file, Checksum& sums);

}  // namespace orvane

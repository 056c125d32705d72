#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/BackupIndex.h"
#include "commands/BlockRecord.h"
#include "commands/LinkTestReport.h"
#include "platform/Checksum.h"

namespace orvane {

// `text` as a JSON string, quotes included. Only ASCII comes out: control characters and
// everything past ASCII are \u escapes, the UTF-8 decoded; a byte that is not UTF-8 (a file
// name from the disk may be anything) becomes U+FFFD.
std::string JsonString(std::string_view text);

// One command's result as scripts read it.
struct CommandRecord {
  std::string command{};
  std::optional<std::string> memory{};  // "rom" or "sram"; none for detect
  std::int64_t bytes = 0;
  std::string result{};
  std::optional<std::string> error{};
  std::vector<std::string> log{};
  std::optional<ChecksumValues> sums{};
  std::optional<std::int64_t> first_difference{};
  std::int64_t differing = 0;
  bool doubtful = false;                 // some bytes no vote decided
  std::vector<AddressRange> unstable{};  // those bytes, as ranges
  std::vector<AddressRange> voted{};     // the blocks whose reads differed
  double seconds = 0;
  std::optional<std::string> link_test{};  // link-test's figures, a JSON object; only there
};

// The link test's figures as one JSON object: the settings, the loopback by pattern and by bit,
// the round trip, the reads and their speed (null when the clock did not move), the verdict.
std::string LinkTestJson(const LinkTestReport& figures);

// The record as one JSON object on one line.
std::string ToJson(const CommandRecord& record);

// One backup, as `orvane-cli backups --json` lists it: the index's fields and its `path`.
std::string ToJson(const BackupEntry& entry, const std::string& path);

}  // namespace orvane

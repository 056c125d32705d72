#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/Files.h"

namespace orvane {

// Where a dump goes. A regular file (or a name not taken yet) is written as a temporary file
// beside it, which takes the target's place only at Commit: a dump that fails never destroys
// what was there. A target that is a symbolic link is followed, so the file it names is
// replaced and the link stays. A target that exists and is no regular file (a device, a pipe)
// is written in place, as nothing could be kept for it anyway.
class DumpFile {
 public:
  explicit DumpFile(const std::string& target);
  ~DumpFile();  // removes a temporary file neither committed nor kept
  DumpFile(const DumpFile&) = delete;
  DumpFile& operator=(const DumpFile&) = delete;

  bool is_open() const { return file_.is_open(); }
  // Whether the target was there before (and is no folder): an open that failed then says
  // "cannot be written" rather than "not exists".
  bool existed() const { return existed_; }
  // The system's words for the last failure.
  const std::string& error() const { return error_; }

  bool Write(std::span<const std::uint8_t> bytes);
  // Closes the file and puts it in the target's place. False with error() set.
  bool Commit();
  // Closes the file and keeps what it holds beside the target as "<name>.partial"; the path,
  // or nothing when the target was written in place or the rename failed.
  std::optional<std::string> KeepPartial();

 private:
  bool Close();

  std::filesystem::path target_;  // the file that gets the dump (a link followed)
  std::filesystem::path temp_;    // empty when written in place
  bool existed_ = false;
  OutputFile file_;
  std::string error_;
};

}  // namespace orvane

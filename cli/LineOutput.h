#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// A stream the log or JSON lines go out on, each write checked: a closed pipe or a full disk
// must not stop a command between two blocks, so the first failure is kept for the end of the
// run and nothing more is written after it.
class LineOutput {
 public:
  explicit LineOutput(std::FILE* file) : file_(file) {}

  // `line` and a newline, flushed at once so a reader sees each step as it happens.
  void WriteLine(std::string_view line);
  // Why the output failed, once it has ("No space left on device").
  const std::optional<std::string>& error() const { return error_; }

 private:
  std::FILE* file_;
  std::optional<std::string> error_;
};

}  // namespace orvane

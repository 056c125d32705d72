#include "cli/DiffOutput.h"

#include <cstdlib>

#include "commands/HexDiff.h"
#include "platform/Terminal.h"

namespace orvane {

std::vector<std::string> VerifyDiffLines(const CommandReport& report, std::size_t max_rows,
                                         bool colour) {
  if (!report.read_back || !report.expected)
    return {};
  std::size_t left_out = 0;
  const auto rows = HexDiffRows(*report.expected, *report.read_back, 0, max_rows, &left_out);
  if (rows.empty() && left_out == 0)
    return {};
  HexDiffStyle style;
  if (colour)
    style = {.expected_start = "\x1b[32m",
             .read_start = "\x1b[1;31m",
             .end = "\x1b[0m",
             .mark_line = false};
  return HexDiffLines(rows, left_out, style);
}

bool ColourFor(std::FILE* stream) {
  const char* no_colour = std::getenv("NO_COLOR");
  return IsTerminal(stream) && (no_colour == nullptr || *no_colour == '\0');
}

}  // namespace orvane

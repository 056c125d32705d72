#include "cli/LineOutput.h"

#include <cerrno>
#include <cstring>

namespace orvane {

void LineOutput::WriteLine(std::string_view line) {
  if (error_)
    return;
  errno = 0;
  const bool written = std::fwrite(line.data(), 1, line.size(), file_) == line.size() &&
                       std::fputc('\n', file_) != EOF && std::fflush(file_) == 0;
  if (!written)
    error_ = errno != 0 ? std::strerror(errno) : "write error";
}

}  // namespace orvane

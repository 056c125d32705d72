#include "commands/ProgressPercent.h"

namespace orvane {

int ProgressPercent(std::int64_t n, std::int64_t total) {
  const std::int64_t step = total / 100;
  if (step <= 0)
    return 0;
  return static_cast<int>(n / step);
}

}  // namespace orvane

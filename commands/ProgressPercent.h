#pragma once

#include <cstdint>

namespace orvane {

// n / (total / 100) on integers, as the progress bar is driven; 0 where total / 100 is 0
// (totals under 100 bytes are one block: the only pass starts at 0).
int ProgressPercent(std::int64_t n, std::int64_t total);

}  // namespace orvane

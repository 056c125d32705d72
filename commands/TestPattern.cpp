#include "commands/TestPattern.h"

namespace orvane {

int TestPattern::Rand() {
  next_ = next_ * 1103515245u + 12345u;
  return static_cast<int>((next_ / 65536u) % 32768u);
}

std::uint8_t TestPattern::NextByte() {
  return static_cast<std::uint8_t>(Rand() % 255);
}

}  // namespace orvane

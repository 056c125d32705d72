#pragma once

#include <cstdint>

namespace orvane {

// The loopback test's pseudo-random bytes: the C standard's reference rand() (seed 1,
// next = next * 1103515245 + 12345, result (next / 65536) % 32768), taken modulo 255, so a byte
// is never 0xFF. Never seeded: every run of the program sends the same sequence of patterns.
class TestPattern {
 public:
  std::uint8_t NextByte();

 private:
  int Rand();
  std::uint32_t next_ = 1;
};

}  // namespace orvane

#pragma once

#include <cstdint>

namespace orvane {

// What one block turned out to be when a Verify or a voted Read reached it: what the block map
// draws and the reports count.
struct BlockRecord {
  std::int32_t differing = 0;  // Verify: the block's bytes that differ from the file
  bool erased = false;         // every byte read is 0xFF
  bool voted = false;          // two reads differed, and further reads decided its bytes
  std::int32_t unstable = 0;   // bytes that no majority of the reads decided
};

// Addresses [first, end).
struct AddressRange {
  std::int64_t first = 0;
  std::int64_t end = 0;
  bool operator==(const AddressRange&) const = default;
};

}  // namespace orvane

#pragma once

#include <cstdint>
#include <vector>

namespace orvane {

// What the programmer's interface shows the host, as FunctionFS takes it on ep0: interface 0 of
// the vendor class, full speed, a bulk IN endpoint 0x81 and a bulk OUT endpoint 0x02 of 64-byte
// packets. The endpoint files then appear in the same order: ep1 the IN one, ep2 the OUT one.
struct InterfaceLayout {
  bool has_bulk_out = true;  // false: the IN endpoint alone (one channel only)
};

inline constexpr std::uint8_t GadgetBulkIn = 0x81;
inline constexpr std::uint8_t GadgetBulkOut = 0x02;

// The descriptors block (FunctionFS's second format, full-speed descriptors only).
std::vector<std::uint8_t> FunctionFsDescriptors(InterfaceLayout layout);
// The strings block: the interface's name, in US English.
std::vector<std::uint8_t> FunctionFsStrings();

}  // namespace orvane

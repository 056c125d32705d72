#pragma once

namespace orvane {

// The memory a command works on: the window's "Operation type:" radio group.
enum class Memory { Rom, Sram };

}  // namespace orvane

#pragma once

#include <cstdio>

namespace orvane {

// True when `stream` is a terminal that shows the escape sequences a progress line uses
// (carriage return, erase to end of line). On Windows this turns them on for the console.
bool IsTerminal(std::FILE* stream);

}  // namespace orvane

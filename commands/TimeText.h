#pragma once

#include <string>

#include "platform/Clock.h"

namespace orvane {

// The current time as log lines show it.
std::string TimeText(const Clock& clock);

}  // namespace orvane

#pragma once

#include <memory>

#include "link/Transport.h"

namespace orvane {

// The transport that reaches a real programmer on this platform.
std::unique_ptr<Transport> MakeSystemTransport();

}  // namespace orvane

/*
 * Holds the flag's single definition, which starts with no cancel pending.
 */
#include "commands/CancelRequested.h"

namespace orvane {

std::atomic<bool> CancelRequested{false};

}  // namespace orvane

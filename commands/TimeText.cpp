#include "commands/TimeText.h"

#include "platform/Text.h"

namespace orvane {

std::string TimeText(const Clock& clock) {
  return LongTimeText(clock.WallTime());
}

}  // namespace orvane

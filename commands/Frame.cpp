#include "commands/Frame.h"

#include "commands/CancelRequested.h"
#include "platform/Text.h"

namespace orvane {

CommandFrame::CommandFrame(CommandConsole& console) : console_(console) {
  console_.SetBusyState();
  CancelRequested = false;
}

CommandFrame::~CommandFrame() {
  console_.SetIdleState();
}

void LogTransferError(CommandConsole& console, const TransferError& error, std::int64_t reached) {
  console.AddLogLine("Error: " + std::string(error.what()) + ", after " + std::to_string(reached) +
                     " bytes");
}

std::string TimeText(const Clock& clock) {
  return LongTimeText(clock.WallTime());
}

int ProgressPercent(std::int64_t n, std::int64_t total) {
  const std::int64_t step = total / 100;
  if (step <= 0)
    return 0;
  return static_cast<int>(n / step);
}

}  // namespace orvane

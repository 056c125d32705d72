#include "commands/Frame.h"

#include "commands/CancelRequested.h"

namespace orvane {

CommandFrame::CommandFrame(CommandContext& context) : context_(context) {
  context_.report = {};
  context_.console.SetBusyState();
  CancelRequested = false;
}

CommandFrame::~CommandFrame() {
  context_.console.SetIdleState();
}

CommandResult EndCommand(CommandContext& context, CommandResult result, std::string error) {
  context.report.result = result;
  context.report.error = std::move(error);
  return result;
}

CommandResult ProgrammerNotFound(CommandContext& context) {
  const std::string& reason = context.link.open_failure_reason();
  return EndCommand(context, CommandResult::NotFound,
                    "the programmer was not found" + (reason.empty() ? "" : ": " + reason));
}

}  // namespace orvane

#pragma once

#include "commands/Commands.h"

namespace orvane {

// The frame every command runs in: busy state, a cleared cancel flag and a fresh report on
// entry, the idle state on every way out (an exception included).
class CommandFrame {
 public:
  explicit CommandFrame(CommandContext& context);
  ~CommandFrame();
  CommandFrame(const CommandFrame&) = delete;
  CommandFrame& operator=(const CommandFrame&) = delete;

 private:
  CommandContext& context_;
};

// Records how the command ended and returns it; `error` in a user's words unless Done.
CommandResult EndCommand(CommandContext& context, CommandResult result, std::string error = {});
// The programmer could not be opened: the report says so, with the platform's reason when it
// gave one.
CommandResult ProgrammerNotFound(CommandContext& context);

}  // namespace orvane

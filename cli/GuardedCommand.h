#pragma once

#include <optional>
#include <string>

#include "commands/Commands.h"

namespace orvane {

// How one command ended: its result, or the exception that ended it.
struct GuardedOutcome {
  CommandResult result = CommandResult::Failed;
  std::optional<std::string> exception;  // what it said, in the words users read
  bool unexpected = false;               // an exception no command raises on purpose
};

// Runs a command so that nothing it raises ends the program without a word: a size that is
// not a number is the user's error, anything else an internal one.
GuardedOutcome RunGuarded(CommandResult (*command)(CommandContext&), CommandContext& context);

}  // namespace orvane

#pragma once

#include <string>

#include "commands/CommandConsole.h"
#include "link/ProgrammerLink.h"
#include "platform/Clock.h"

namespace orvane {

// What a command runs against; all of it lives for the whole run.
struct CommandContext {
  ProgrammerLink& link;
  CommandConsole& console;
  Clock& clock;
};

// How a command ended, for front ends that report it (exit statuses). The log says the rest.
enum class CommandResult {
  Done,       // did its work
  NotFound,   // the programmer could not be opened, or did not answer
  Failed,     // a transfer or file error
  Cancelled,  // stopped by CancelRequested
  NoFile,     // the user chose no file
};

// The commands. Each runs from busy to idle state on the calling thread.
CommandResult RunDetect(CommandContext& context);
// Raises ConvertError (after returning to the idle state) when the dump size is not a number.
CommandResult RunDump(CommandContext& context);
CommandResult RunErase(CommandContext& context);
CommandResult RunProgram(CommandContext& context);

// Reads the title block, shows the title and returns it. Raises TransferError.
std::string ReadCartridgeTitle(CommandContext& context);

}  // namespace orvane

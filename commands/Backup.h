#pragma once

#include "commands/Commands.h"

namespace orvane {

// Whether a command about to change `memory` keeps a backup of it first: always for the SRAM
// (a save game lives only there), for the ROM when the console asks and the ROM is erased.
bool BackupDue(CommandConsole& console, Memory memory, bool erases);

// Reads the whole memory from an open programmer and keeps it in the backups folder, logging
// where it went. False when it failed: the command is ended (logged, report filled) and must
// change nothing.
bool TakeBackup(CommandContext& context, Memory memory);

}  // namespace orvane

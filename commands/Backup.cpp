#include "commands/Backup.h"

#include <vector>

#include "commands/BackupStore.h"
#include "commands/BlockLoop.h"
#include "commands/LogLines.h"
#include "platform/DataFolder.h"
#include "platform/Paths.h"

namespace orvane {

namespace {

CommandResult FailBackup(CommandContext& context, const char* memory, const std::string& why) {
  const std::string line =
      std::string("the ") + memory + " backup failed: " + why + "; nothing was changed";
  return FailCommand(context, line, line);
}

}  // namespace

bool BackupDue(CommandConsole& console, Memory memory, bool erases) {
  return memory == Memory::Sram || (erases && console.BackupRom());
}

bool TakeBackup(CommandContext& context, Memory memory) {
  const bool rom = memory == Memory::Rom;
  const char* name = rom ? "ROM" : "SRAM";
  std::filesystem::path folder = context.backup_folder;
  if (folder.empty()) {
    const auto user = BackupFolder();
    if (!user) {
      FailBackup(context, name, "no folder for backups (HOME is not set)");
      return false;
    }
    folder = *user;
  }

  std::string title;
  try {
    title = ReadCartridgeTitle(context);
  } catch (const TransferError& error) {
    FailBackup(context, name, error.what());
    return false;
  }
  context.console.SetProgress(0);
  context.console.SetProgressColor(ReadColor);
  const auto size = static_cast<std::int64_t>(rom ? RomSize : SramSize);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  const std::uint8_t code = rom ? cmdReadRom : cmdReadSram;
  const BlockPass pass = MoveBlocks(context, size, [&](std::int64_t) {
    const auto block = context.link.ReceiveBlock(code);
    bytes.insert(bytes.end(), block.begin(), block.end());
    return std::optional<std::string>();
  });
  context.report.bytes = 0;  // the command's own count starts after the backup
  context.console.SetStatusText("");
  if (pass.failure) {
    FailBackup(context, name, AfterBytes(*pass.failure, pass.reached));
    return false;
  }
  if (pass.reached < size) {
    // Cancelled while backing up: nothing has changed yet, so the command ends here.
    context.console.AddLogLine("");
    context.report.result = CommandResult::Cancelled;
    context.report.error =
        std::string("cancelled while backing up the ") + name + ": nothing was changed";
    return false;
  }
  const BackupStore::Saved saved =
      BackupStore(folder).Save(title, memory, bytes, context.clock.WallTime());
  for (const std::string& note : saved.notes)
    context.console.AddLogLine(note);
  if (!saved.error.empty()) {
    FailBackup(context, name, saved.error);
    return false;
  }
  context.console.AddLogLine(std::string(name) + " backup: " + saved.path);
  return true;
}

}  // namespace orvane

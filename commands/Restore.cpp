#include <memory>

#include "commands/BackupStore.h"
#include "commands/Commands.h"
#include "commands/Frame.h"
#include "commands/ImageLayout.h"
#include "commands/ImageSteps.h"
#include "commands/LogLines.h"
#include "platform/DataFolder.h"
#include "platform/Paths.h"

namespace orvane {

namespace {

const char* MemoryText(Memory memory) {
  return memory == Memory::Rom ? "ROM" : "SRAM";
}

}  // namespace

CommandResult RunRestore(CommandContext& context) {
  CommandConsole& console = context.console;
  CommandFrame frame(context);
  std::filesystem::path folder = context.backup_folder;
  if (folder.empty())
    folder = BackupFolder().value_or(std::filesystem::path());
  if (folder.empty()) {
    const std::string line = "cannot restore: no folder for backups (HOME is not set)";
    return FailCommand(context, line, line);
  }
  const auto chosen = console.ChooseBackupFile(Utf8FromPath(folder));
  if (!chosen)
    return EndCommand(context, CommandResult::NoFile, "no backup was chosen");
  console.AddLogLine("Restore backup: " + *chosen);

  // Everything about the backup is checked before the programmer is opened: a refused
  // restore touches nothing.
  BackupStore::Loaded loaded = BackupStore(folder).Load(*chosen);
  const Memory memory = console.OperationType();
  if (loaded.error.empty() && loaded.entry.memory != memory) {
    loaded.error = std::string("it is a backup of the ") + MemoryText(loaded.entry.memory) +
                   ", not of the " + MemoryText(memory);
  }
  if (!loaded.error.empty()) {
    const std::string line = "cannot restore " + *chosen + ": " + loaded.error;
    return FailCommand(context, line, line);
  }
  console.AddLogLine("Backup of " + loaded.entry.title + ", taken " + loaded.entry.time);
  if (!OpenProgrammerAfterFile(context))
    return context.report.result;

  const auto image = std::make_shared<const std::vector<std::uint8_t>>(std::move(loaded.bytes));
  // A ROM is erased before it is programmed; the SRAM is written as Write writes it.
  const bool erase = memory == Memory::Rom || console.AutoErase();
  const CommandResult written = WriteImage(context, image, loaded.path, memory, erase);
  if (written != CommandResult::Done)
    return written;
  context.report = {};
  return VerifyImage(context, *image, memory, loaded.path);
}

}  // namespace orvane

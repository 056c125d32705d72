#pragma once

#include <filesystem>
#include <optional>

namespace orvane {

// The folder backups are kept in: $XDG_DATA_HOME/orvane/backups (an absolute XDG_DATA_HOME
// only, as the XDG rules ask), else ~/.local/share/orvane/backups; on Windows
// %LOCALAPPDATA%\Orvane\backups. Nothing when the environment names no such place. The folder
// is not created here.
std::optional<std::filesystem::path> BackupFolder();

}  // namespace orvane

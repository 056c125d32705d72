#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "commands/Memory.h"
#include "link/ProgrammerLink.h"

namespace orvane {

// A colour as 0x00BBGGRR.
using Colorref = std::uint32_t;
inline constexpr Colorref ReadColor = 0x008000;    // green
inline constexpr Colorref WriteColor = 0x0000FF;   // red
inline constexpr Colorref EraseColor = 0xFFFFFF;   // white
inline constexpr Colorref VerifyColor = 0xFF0000;  // blue

// What a command reads from its front end and reports to it. The window and the terminal
// are two implementations.
class CommandConsole : public LogSink {
 public:
  void AddLogLine(const std::string& text) override = 0;
  virtual void SetProgress(int percent) = 0;
  virtual void SetProgressColor(Colorref color) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  // `title` is the cartridge's raw 8-bit text: outside input, shown as plain text only.
  virtual void ShowTitle(const std::string& title) = 0;
  virtual void PumpEvents() = 0;
  virtual Memory OperationType() = 0;
  virtual std::string DumpSizeText() = 0;
  virtual bool AutoErase() = 0;
  // Whether Read and Verify read each block twice and let further reads vote where they differ.
  virtual bool ReadTwice() = 0;
  // Whether a change of the ROM (an erase, a write with Auto Erase) keeps a backup of it first.
  virtual bool BackupRom() = 0;
  // How many block reads a dump or a verify keeps submitted ahead: 1 (one at a time) to 8.
  virtual int QueueDepth() { return 1; }
  virtual std::optional<std::string> ChooseSaveFile(const std::string& proposed_name) = 0;
  virtual std::optional<std::string> ChooseOpenFile() = 0;
  // A Read that continues the dump in this file (or its ".partial"); none for a fresh dump.
  virtual std::optional<std::string> ResumePath() { return std::nullopt; }
  // The backup to restore, chosen where the backups are kept (`folder`, UTF-8).
  virtual std::optional<std::string> ChooseBackupFile(const std::string& folder) = 0;
  virtual void SetBusyState() = 0;
  virtual void SetIdleState() = 0;
};

}  // namespace orvane

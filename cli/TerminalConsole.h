#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/LineOutput.h"
#include "commands/CommandConsole.h"
#include "commands/Commands.h"
#include "platform/Clock.h"

namespace orvane {

// The inputs a terminal command was given in place of the window's controls.
struct TerminalInputs {
  Memory operation_type = Memory::Rom;
  std::string dump_size_text = "8192";
  bool auto_erase = true;
  bool read_twice = false;               // --vote
  bool backup_rom = false;               // --backup-rom
  int queue_depth = 1;                   // block reads kept submitted ahead
  std::optional<std::string> save_path;  // the proposed name in the current folder when empty
  std::optional<std::string> open_path;
  std::optional<std::string> resume_path;  // read --resume FILE
};

// `stream` when it is a terminal, where a progress line redrawn in place reads well; null
// otherwise (a pipe or a file would keep every redraw).
std::FILE* TerminalOrNull(std::FILE* stream);

// The console on a terminal: log lines verbatim on `log` (or only kept, when it is null), the
// title as "ROM name: <title>", and on `progress` (when not null) a progress line: a transfer's
// speed and time left, an erase's time left and then how long it has waited for the chip.
// Times come from `clock`, the commands' own.
class TerminalConsole final : public CommandConsole {
 public:
  TerminalConsole(TerminalInputs inputs, LineOutput* log, std::FILE* progress, const Clock& clock);

  // Starts a command's lines afresh; the count and total it shows are read from `report`
  // (the context's, which the commands keep current) while the command runs.
  void BeginCommand(const CommandReport& report);
  // The log lines since BeginCommand.
  const std::vector<std::string>& lines() const { return lines_; }

  void AddLogLine(const std::string& text) override;
  void SetProgress(int percent) override;
  void SetProgressColor(Colorref color) override;
  void SetStatusText(const std::string& text) override;
  void ShowTitle(const std::string& title) override;
  void PumpEvents() override;
  Memory OperationType() override { return inputs_.operation_type; }
  std::string DumpSizeText() override { return inputs_.dump_size_text; }
  bool AutoErase() override { return inputs_.auto_erase; }
  bool ReadTwice() override { return inputs_.read_twice; }
  bool BackupRom() override { return inputs_.backup_rom; }
  int QueueDepth() override { return inputs_.queue_depth; }
  std::optional<std::string> ChooseSaveFile(const std::string& proposed_name) override;
  std::optional<std::string> ChooseOpenFile() override { return inputs_.open_path; }
  std::optional<std::string> ResumePath() override { return inputs_.resume_path; }
  std::optional<std::string> ChooseBackupFile(const std::string&) override {
    return inputs_.open_path;
  }
  void SetBusyState() override {}
  void SetIdleState() override;

 private:
  using Time = std::chrono::milliseconds;
  void DrawProgress(bool force);
  std::string ProgressText(Time now) const;
  void ClearProgress();

  TerminalInputs inputs_;
  LineOutput* log_;
  std::FILE* progress_;  // null when progress is not shown
  const Clock& clock_;
  const CommandReport* report_ = nullptr;
  std::vector<std::string> lines_;
  int percent_ = 0;
  std::string status_;
  std::optional<Time> loop_start_;   // when the block loop first showed a count
  std::optional<Time> erase_start_;  // while an erase waits: when it started
  bool drawn_ = false;
  Time last_draw_{};
};

}  // namespace orvane

#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "commands/CommandConsole.h"
#include "commands/Commands.h"

namespace orvane {

// The inputs a terminal command was given in place of the window's controls.
struct TerminalInputs {
  Memory operation_type = Memory::Rom;
  std::string dump_size_text = "8192";
  bool auto_erase = true;
  std::optional<std::string> save_path;  // the proposed name in the current folder when empty
  std::optional<std::string> open_path;
};

// The console on a terminal: log lines verbatim on `log` (or only kept, when it is null), the
// title as "ROM name: <title>", and on `progress` (when not null) a progress line with the
// speed and the time left.
class TerminalConsole final : public CommandConsole {
 public:
  TerminalConsole(TerminalInputs inputs, std::FILE* log, std::FILE* progress);

  // Starts a command's lines afresh; the count and total it shows are read from `report`
  // (the context's, which the commands keep current) while the command runs.
  void BeginCommand(const CommandReport& report);
  // The log lines since BeginCommand.
  const std::vector<std::string>& lines() const { return lines_; }

  void AddLogLine(const std::string& text) override;
  void SetProgress(int percent) override;
  void SetProgressColor(Colorref) override {}
  void SetStatusText(const std::string& text) override;
  void ShowTitle(const std::string& title) override;
  void PumpEvents() override;
  Memory OperationType() override { return inputs_.operation_type; }
  std::string DumpSizeText() override { return inputs_.dump_size_text; }
  bool AutoErase() override { return inputs_.auto_erase; }
  std::optional<std::string> ChooseSaveFile(const std::string& proposed_name) override;
  std::optional<std::string> ChooseOpenFile() override { return inputs_.open_path; }
  void SetBusyState() override {}
  void SetIdleState() override;

 private:
  using Steady = std::chrono::steady_clock;
  void DrawProgress(bool force);
  void ClearProgress();

  TerminalInputs inputs_;
  std::FILE* log_;
  std::FILE* progress_;  // null when progress is not shown
  const CommandReport* report_ = nullptr;
  std::vector<std::string> lines_;
  int percent_ = 0;
  std::string status_;
  std::optional<Steady::time_point> loop_start_;  // when the block loop first showed a count
  bool drawn_ = false;
  Steady::time_point last_draw_{};
};

}  // namespace orvane

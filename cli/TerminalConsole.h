#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "commands/CommandConsole.h"

namespace orvane {

// The inputs a terminal command was given in place of the window's controls.
struct TerminalInputs {
  int operation_type = 0;
  std::string dump_size_text = "8192";
  bool auto_erase = true;
  std::optional<std::string> save_path;  // the proposed name in the current folder when empty
  std::optional<std::string> open_path;
};

// The console on a terminal: log lines verbatim on stdout, the title as "ROM name: <title>",
// progress on stderr when it is a terminal.
class TerminalConsole final : public CommandConsole {
 public:
  TerminalConsole(TerminalInputs inputs, std::FILE* log, std::FILE* progress);

  void AddLogLine(const std::string& text) override;
  void SetProgress(int percent) override;
  void SetProgressColor(Colorref) override {}
  void SetStatusText(const std::string& text) override;
  void ShowTitle(const std::string& title) override;
  void PumpEvents() override;
  int OperationType() override { return inputs_.operation_type; }
  std::string DumpSizeText() override { return inputs_.dump_size_text; }
  bool AutoErase() override { return inputs_.auto_erase; }
  std::optional<std::string> ChooseSaveFile(const std::string& proposed_name) override;
  std::optional<std::string> ChooseOpenFile() override { return inputs_.open_path; }
  void SetBusyState() override {}
  void SetIdleState() override;

 private:
  void DrawProgress(bool force);
  void ClearProgress();

  TerminalInputs inputs_;
  std::FILE* log_;
  std::FILE* progress_;  // null when progress is not shown
  int percent_ = 0;
  std::string status_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace orvane

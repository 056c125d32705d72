#pragma once

#include "commands/CommandConsole.h"

namespace orvane {

// A console that shows nothing and answers from fields: the command core without a front end
// (benchmarks, fuzzing, tests), and the base of consoles that show only part.
class NullConsole : public CommandConsole {
 public:
  void AddLogLine(const std::string&) override {}
  void SetProgress(int) override {}
  void SetProgressColor(Colorref) override {}
  void SetStatusText(const std::string&) override {}
  void ShowTitle(const std::string&) override {}
  void PumpEvents() override {}
  Memory OperationType() override { return Memory::Rom; }
  std::string DumpSizeText() override { return dump_size_text; }
  bool AutoErase() override { return false; }
  bool ReadTwice() override { return read_twice; }
  bool BackupRom() override { return false; }
  int QueueDepth() override { return queue_depth; }
  std::optional<std::string> ChooseSaveFile(const std::string&) override { return save_path; }
  std::optional<std::string> ChooseOpenFile() override { return open_path; }
  std::optional<std::string> ResumePath() override { return resume_path; }
  std::optional<std::string> ChooseBackupFile(const std::string&) override { return open_path; }
  void SetBusyState() override {}
  void SetIdleState() override {}

  std::string dump_size_text;
  std::string save_path;
  std::string open_path;
  std::optional<std::string> resume_path;
  bool read_twice = false;
  int queue_depth = 1;
};

}  // namespace orvane

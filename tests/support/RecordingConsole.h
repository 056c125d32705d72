#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/CommandConsole.h"

namespace orvane::testing {

// A console that records what a command did, in order, and answers from fields the test sets.
class RecordingConsole : public CommandConsole {
 public:
  void AddLogLine(const std::string& text) override {
    log.push_back(text);
    events.push_back("log:" + text);
  }
  void SetProgress(int percent) override {
    progress.push_back(percent);
    events.push_back("progress:" + std::to_string(percent));
  }
  void SetProgressColor(Colorref color) override { colors.push_back(color); }
  void SetStatusText(const std::string& text) override { status.push_back(text); }
  void ShowTitle(const std::string& text) override { titles.push_back(text); }
  void PumpEvents() override {
    ++pumps;
    if (on_pump)
      on_pump(pumps);
  }
  Memory OperationType() override { return operation_type; }
  std::string DumpSizeText() override { return dump_size_text; }
  bool AutoErase() override { return auto_erase; }
  bool ReadTwice() override { return read_twice; }
  bool BackupRom() override { return backup_rom; }
  int QueueDepth() override { return queue_depth; }
  std::optional<std::string> ChooseSaveFile(const std::string& proposed) override {
    proposed_names.push_back(proposed);
    return save_path;
  }
  std::optional<std::string> ChooseOpenFile() override { return open_path; }
  std::optional<std::string> ResumePath() override { return resume_path; }
  std::optional<std::string> ChooseBackupFile(const std::string& folder) override {
    backup_folders.push_back(folder);
    return open_path;
  }
  void SetBusyState() override {
    busy = true;
    events.push_back("busy");
  }
  void SetIdleState() override {
    busy = false;
    events.push_back("idle");
  }

  // Inputs.
  Memory operation_type = Memory::Rom;
  std::string dump_size_text = "8192";
  bool auto_erase = true;
  bool read_twice = false;
  bool backup_rom = false;
  int queue_depth = 1;
  std::optional<std::string> save_path;
  std::optional<std::string> open_path;
  std::optional<std::string> resume_path;
  std::function<void(int pump)> on_pump;  // called at each PumpEvents with its 1-based count

  // What happened.
  std::vector<std::string> log;
  std::vector<std::string> backup_folders;  // where each ChooseBackupFile opened
  std::vector<std::string> events;
  std::vector<int> progress;
  std::vector<Colorref> colors;
  std::vector<std::string> status;
  std::vector<std::string> titles;
  std::vector<std::string> proposed_names;
  int pumps = 0;
  bool busy = false;
};

}  // namespace orvane::testing

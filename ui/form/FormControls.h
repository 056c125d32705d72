#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/CommandConsole.h"

namespace orvane::form {

// The few things the command console asks of a window's real controls, by the names of the
// form description. Each toolkit's front end implements it on its own controls.
class FormControls {
 public:
  virtual ~FormControls() = default;
  // A control or a menu item; a radio group together with its items.
  virtual void SetEnabled(std::string_view name, bool enabled) = 0;
  // A check box, a radio item or a checkable menu item.
  virtual bool Checked(std::string_view name) = 0;
  virtual std::string Text(std::string_view name) = 0;
  // A label takes the text as its caption and, where the description sizes it to its caption,
  // its width; a status bar takes it into its first panel.
  virtual void SetText(std::string_view name, const std::string& text) = 0;
  virtual void AppendLine(std::string_view name, const std::string& text) = 0;
  virtual int Position(std::string_view name) = 0;
  virtual void SetPosition(std::string_view name, int position) = 0;
  virtual void SetBarColor(std::string_view name, Colorref color) = 0;
  virtual void PumpEvents() = 0;
  virtual std::optional<std::string> ChooseSaveFile(const std::string& proposed_name) = 0;
  virtual std::optional<std::string> ChooseOpenFile() = 0;
  // An open dialog that starts in `folder` (UTF-8).
  virtual std::optional<std::string> ChooseOpenFileIn(const std::string& folder) = 0;
};

// The command console on any window built from the form description: each operation is the
// description's control it names, the states its rule table.
class DescribedConsole final : public CommandConsole {
 public:
  explicit DescribedConsole(FormControls& controls) : controls_(controls) {}

  void AddLogLine(const std::string& text) override;
  void SetProgress(int percent) override;
  void SetProgressColor(Colorref color) override;
  void SetStatusText(const std::string& text) override;
  void ShowTitle(const std::string& title) override;
  void PumpEvents() override;
  Memory OperationType() override;
  std::string DumpSizeText() override;
  bool AutoErase() override;
  bool ReadTwice() override;
  bool BackupRom() override;
  int QueueDepth() override;
  std::optional<std::string> ChooseSaveFile(const std::string& proposed_name) override;
  std::optional<std::string> ChooseOpenFile() override;
  std::optional<std::string> ChooseBackupFile(const std::string& folder) override;
  void SetBusyState() override;
  void SetIdleState() override;

 private:
  void ApplyState(bool busy);

  FormControls& controls_;
};

}  // namespace orvane::form

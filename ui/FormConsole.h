#pragma once

#include <QWidget>

#include "commands/CommandConsole.h"
#include "platform/Clock.h"
#include "ui/FileDialogs.h"
#include "ui/PaintPacer.h"

namespace Ui {
class TForm1;
}

namespace orvane {

class StatusPanel;

// The command console on the main window's controls.
class FormConsole final : public CommandConsole {
 public:
  // Adds the status bar's panel to the window's controls.
  FormConsole(Ui::TForm1& controls, QWidget& window, FileDialogs dialogs);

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

  Ui::TForm1& controls_;
  QWidget& window_;
  FileDialogs dialogs_;
  StatusPanel& status_panel_;
  // The byte count and the bar change with every block; painting them that often would cost
  // more than the window's whole share of a transfer. Paced on the time people see.
  SystemClock paint_clock_;
  PaintPacer pacer_;
};

}  // namespace orvane

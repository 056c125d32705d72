#pragma once

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/EmulatorTransport.h"
#include "platform/Clock.h"
#include "ui/StatusPanel.h"
#include "ui/Unit1.h"

namespace orvane::testing {

// TForm1 on the emulated programmer and a virtual clock, with file choosers that answer from
// fields instead of showing a dialog.
class WindowFixture {
 public:
  WindowFixture();

  template <typename T>
  T& Control(const char* name) const {
    T* control = form->findChild<T*>(name);
    if (!control)
      qFatal("no control %s", name);
    return *control;
  }
  QPushButton& Button(int number) const {
    return Control<QPushButton>(("BitBtn" + std::to_string(number)).c_str());
  }
  QAction& Item(const char* name) const { return Control<QAction>(name); }
  StatusPanel& Panel() const { return Control<StatusPanel>("StatusBar1Panel0"); }
  QString Log() const { return Control<QPlainTextEdit>("Memo1").toPlainText(); }
  int Progress() const { return Control<QProgressBar>("ProgressBar1").value(); }

  // Runs `step` at each event pump of the commands started while it is set: a command pumps
  // once per block, so `step` sees the window between blocks. `pump` counts from 1.
  void AtEachPump(std::function<void(int pump)> step);

  QTemporaryDir folder;
  std::string save_path;
  std::optional<std::string> open_path;
  int open_dialogs = 0;                            // how often the open-file chooser was asked
  std::vector<std::string> backup_dialog_folders;  // where each restore's chooser opened
  std::vector<std::string> proposed_names;
  bool save_cancelled = false;

  VirtualClock clock;
  std::shared_ptr<Cartridge> cartridge = std::make_shared<Cartridge>();
  EmulatorTransport* transport;  // owned by link
  ProgrammerLink link;
  std::unique_ptr<TForm1> form;

 private:
  QTimer pump_timer_;
  int pumps_ = 0;
  std::function<void(int)> step_;
};

// Runs `check` on the next modal window once it shows (a message box, a dialog); `check` must
// close it.
void OnNextModal(std::function<void(QWidget& modal)> check);

}  // namespace orvane::testing

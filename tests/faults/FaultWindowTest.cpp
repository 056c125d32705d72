// The fault matrix through the window: TForm1 offscreen on the emulated programmer, its buttons
// clicked, the file choosers answering from the test. After every case the window must be in
// its idle state (the command buttons, size box, operation type and menu items enabled, Cancel
// disabled, the status panel empty) and its next Detect must work.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "tests/faults/FaultCases.h"
#include "ui/StatusPanel.h"
#include "ui/Unit1.h"

namespace orvane::faults {
namespace {

template <typename T>
T& Control(QWidget& form, const char* name) {
  T* control = form.findChild<T*>(name);
  if (!control)
    qFatal("no control %s", name);
  return *control;
}

bool Enabled(QWidget& form, const char* name) {
  if (auto* widget = form.findChild<QWidget*>(name))
    return widget->isEnabled();
  return Control<QAction>(form, name).isEnabled();
}

// The idle state: what SetIdleState enables is enabled, Cancel is not, the status panel shows
// nothing.
bool Idle(QWidget& form) {
  for (const char* name :
       {"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4", "ComboBox1", "RadioGroup1", "Detect1", "Read1",
        "Write1", "Erase1", "Verify1", "TestLink1", "ROM1", "SRAM1"}) {
    if (!Enabled(form, name))
      return false;
  }
  return !Enabled(form, "BitBtn5") && !Enabled(form, "Cancel1") &&
         Control<StatusPanel>(form, "StatusBar1Panel0").text().isEmpty();
}

const char* ButtonOf(Command command) {
  switch (command) {
    case Command::Detect:
      return "BitBtn1";
    case Command::ReadRom:
    case Command::ReadSram:
      return "BitBtn2";
    case Command::WriteRomAutoErase:
    case Command::WriteRom:
    case Command::WriteSram:
      return "BitBtn3";
    case Command::EraseRom:
    case Command::EraseSram:
      return "BitBtn4";
    case Command::VerifyRom:
    case Command::VerifySram:
      break;  // Edit > Verify has no button
    case Command::WriteRomVerify:
    case Command::WriteSramVerify:
      break;  // the window has no verify after a write
    case Command::ReadRomVote:
    case Command::VerifyRomVote:
      break;  // run in-process and through orvane-cli only
  }
  return "";
}

void Start(QWidget& form, Command command) {
  if (IsVerify(command)) {
    Control<QAction>(form, "Verify1").trigger();
  } else {
    Control<QPushButton>(form, ButtonOf(command)).click();
  }
}

std::vector<std::string> LogLines(QWidget& form) {
  std::vector<std::string> lines;
  const QStringList text = Control<QPlainTextEdit>(form, "Memo1").toPlainText().split('\n');
  for (const QString& line : text)
    lines.push_back(line.toStdString());
  return lines;
}

Outcome RunInWindow(const FaultCase& c) {
  EmulatedCase run(c);
  // The window keeps its backups in the user's data folder: this case's own.
  setenv("XDG_DATA_HOME", (run.dir / "data").c_str(), 1);
  run.backup_folder = run.dir / "data" / "orvane" / "backups";
  FileDialogs dialogs;
  dialogs.save = [&](QWidget*, const std::string&) { return std::optional(run.save_path); };
  dialogs.open = [&](QWidget*) { return std::optional(run.open_path); };
  TForm1 form(run.link, run.clock, dialogs);
  form.show();
  Control<QRadioButton>(form, OnSram(c.command) ? "RadioGroup1Sram" : "RadioGroup1Rom")
      .setChecked(true);
  Control<QComboBox>(form, "ComboBox1")
      .setEditText(c.command == Command::ReadRom ? "16384" : "8192");
  Control<QCheckBox>(form, "CheckBox1").setChecked(c.command != Command::WriteRom);
  QLabel& title = Control<QLabel>(form, "Label3");
  title.setText("(none)");

  Outcome o;
  run.RecordBefore(o);
  Start(form, c.command);
  QCoreApplication::processEvents();
  o.log = LogLines(form);
  // The window has no exit status: what it shows of a failure is its error line (or a
  // Verify's verdict).
  const bool done = std::none_of(o.log.begin(), o.log.end(), [](const std::string& line) {
    return line.starts_with("Error: ") || line.starts_with("Verify failed: ") ||
           line == "Orvane is not found!";
  });
  o.exit_status = done ? 0 : 1;
  o.ended_idle = Idle(form);
  o.title_shown = title.text() != "(none)";
  run.RecordAfter(o);

  run.Replug();
  Control<QPlainTextEdit>(form, "Memo1").clear();
  Control<QPushButton>(form, "BitBtn1").click();
  QCoreApplication::processEvents();
  o.next_command_works =
      LogLines(form) == std::vector<std::string>{"Orvane is present!", ""} && Idle(form);
  return o;
}

class FaultMatrix : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultMatrix, HeldInTheWindow) {
  ExpectHeld(GetParam(), RunInWindow(GetParam()));
}

// The cases of the commands the window has.
std::vector<FaultCase> WindowCases() {
  std::vector<FaultCase> cases = AllFaultCases();
  std::erase_if(cases, [](const FaultCase& c) { return !InWindow(c.command); });
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultMatrix, ::testing::ValuesIn(WindowCases()),
                         [](const auto& param_info) { return CaseName(param_info.param); });

}  // namespace
}  // namespace orvane::faults

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  orvane::faults::InstallMatrixPrinter();
  return RUN_ALL_TESTS();
}

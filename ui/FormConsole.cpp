#include "ui/FormConsole.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>

#include "commands/ProposedName.h"
#include "ui/StatusPanel.h"
#include "ui/form/FormDescription.h"
#include "ui_Unit1.h"

namespace orvane {

namespace {

// Ten paints a second read as live, and cost a transfer almost nothing.
constexpr std::chrono::milliseconds kPaintInterval{100};

// The user state of a log block that holds a line (a new block's is -1).
constexpr int kLogLine = 1;

StatusPanel& AddStatusPanel(QStatusBar& bar) {
  auto* panel = new StatusPanel(&bar);
  panel->setObjectName("StatusBar1Panel0");
  bar.addWidget(panel, 1);
  return *panel;
}

// The bar is drawn from a style sheet throughout: the only way to give its fill an exact colour,
// and a plain box with a solid fill paints in a tenth of the time the style's own bar takes.
QString BarStyle(const QString& fill) {
  return "QProgressBar { border: 1px solid palette(dark); background-color: palette(window); }"
         " QProgressBar::chunk { background-color: " +
         fill + "; }";
}

QColor FromColorref(Colorref color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

}  // namespace

FormConsole::FormConsole(Ui::TForm1& controls, QWidget& window, FileDialogs dialogs)
    : controls_(controls),
      window_(window),
      dialogs_(std::move(dialogs)),
      status_panel_(AddStatusPanel(*controls.StatusBar1)),
      pacer_(kPaintInterval, paint_clock_) {
  controls.ProgressBar1->setStyleSheet(BarStyle("palette(highlight)"));
}

void FormConsole::AddLogLine(const std::string& text) {
  QPlainTextEdit& memo = *controls_.Memo1;
  QTextDocument& document = *memo.document();
  // Not appendPlainText: it would lose a first line that is empty, since an empty document's
  // one block stands for "no lines". The first line written marks that block as a line.
  QTextCursor cursor(&document);
  cursor.movePosition(QTextCursor::End);
  if (document.firstBlock().userState() == kLogLine) {
    cursor.insertBlock();
  } else {
    document.firstBlock().setUserState(kLogLine);
  }
  cursor.insertText(QString::fromStdString(text));
  memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum());
}

void FormConsole::SetProgress(int percent) {
  QProgressBar& bar = *controls_.ProgressBar1;
  // A command's last value may pass 100 (a size that is no multiple of the block). Qt ignores
  // a value outside the bar's range, which would leave the bar where it was: take the nearest.
  percent = std::clamp(percent, bar.minimum(), bar.maximum());
  if (bar.value() == percent)
    return;
  pacer_.BeforeChange(bar);
  bar.setValue(percent);
}

void FormConsole::SetProgressColor(Colorref color) {
  controls_.ProgressBar1->setStyleSheet(BarStyle(FromColorref(color).name()));
}

void FormConsole::SetStatusText(const std::string& text) {
  pacer_.BeforeChange(status_panel_);
  status_panel_.setText(QString::fromStdString(text));
}

void FormConsole::ShowTitle(const std::string& title) {
  controls_.Label3->setText(QString::fromStdString(DisplayTitle(title)));
  controls_.Label3->adjustSize();
}

void FormConsole::PumpEvents() {
  QCoreApplication::processEvents();
}

Memory FormConsole::OperationType() {
  return controls_.RadioGroup1Sram->isChecked() ? Memory::Sram : Memory::Rom;
}

std::string FormConsole::DumpSizeText() {
  return controls_.ComboBox1->currentText().toStdString();
}

int FormConsole::QueueDepth() {
  return controls_.Queue1->isChecked() ? form::kQueueDepthWhenChecked : 1;
}

bool FormConsole::AutoErase() {
  return controls_.CheckBox1->isChecked();
}

bool FormConsole::ReadTwice() {
  return controls_.ReadTwice1->isChecked();
}

std::optional<std::string> FormConsole::ChooseSaveFile(const std::string& proposed_name) {
  return dialogs_.save(&window_, proposed_name);
}

std::optional<std::string> FormConsole::ChooseOpenFile() {
  return dialogs_.open(&window_);
}

std::optional<std::string> FormConsole::ChooseBackupFile(const std::string& folder) {
  return dialogs_.open_in(&window_, folder);
}

bool FormConsole::BackupRom() {
  return controls_.BackupRom1->isChecked();
}

void FormConsole::SetBusyState() {
  ApplyState(true);
}

void FormConsole::SetIdleState() {
  ApplyState(false);
}

void FormConsole::ApplyState(bool busy) {
  // The rule is the form description's, in its order; the controls are found by their names.
  for (const form::StateRule& rule : form::StateRules()) {
    const bool enabled = busy ? rule.enabled_when_busy : !rule.enabled_when_busy;
    const QString name =
        QString::fromUtf8(rule.name.data(), static_cast<qsizetype>(rule.name.size()));
    if (auto* widget = window_.findChild<QWidget*>(name)) {
      widget->setEnabled(enabled);
    } else if (auto* action = window_.findChild<QAction*>(name)) {
      action->setEnabled(enabled);
    }
  }
}

}  // namespace orvane

#include "commands/ProposedName.h"
#include "ui/form/FormControls.h"
#include "ui/form/FormDescription.h"

namespace orvane::form {

namespace {
constexpr std::string_view kLog = "Memo1";
constexpr std::string_view kProgress = "ProgressBar1";
constexpr std::string_view kStatus = "StatusBar1";
constexpr std::string_view kTitle = "Label3";
constexpr std::string_view kSramRadio = "RadioGroup1Sram";
constexpr std::string_view kDumpSize = "ComboBox1";
constexpr std::string_view kAutoErase = "CheckBox1";
constexpr std::string_view kReadTwice = "ReadTwice1";
constexpr std::string_view kBackupRom = "BackupRom1";
}  // namespace

void DescribedConsole::AddLogLine(const std::string& text) {
  controls_.AppendLine(kLog, text);
}

void DescribedConsole::SetProgress(int percent) {
  const int position = ClampedPercent(percent);
  if (controls_.Position(kProgress) != position)
    controls_.SetPosition(kProgress, position);
}

void DescribedConsole::SetProgressColor(Colorref color) {
  controls_.SetBarColor(kProgress, color);
}

void DescribedConsole::SetStatusText(const std::string& text) {
  controls_.SetText(kStatus, text);
}

void DescribedConsole::ShowTitle(const std::string& title) {
  controls_.SetText(kTitle, DisplayTitle(title));
}

void DescribedConsole::PumpEvents() {
  controls_.PumpEvents();
}

Memory DescribedConsole::OperationType() {
  return controls_.Checked(kSramRadio) ? Memory::Sram : Memory::Rom;
}

std::string DescribedConsole::DumpSizeText() {
  return controls_.Text(kDumpSize);
}

int DescribedConsole::QueueDepth() {
  return controls_.Checked(kQueueItem) ? kQueueDepthWhenChecked : 1;
}

bool DescribedConsole::AutoErase() {
  return controls_.Checked(kAutoErase);
}

bool DescribedConsole::ReadTwice() {
  return controls_.Checked(kReadTwice);
}

std::optional<std::string> DescribedConsole::ChooseSaveFile(const std::string& proposed_name) {
  return controls_.ChooseSaveFile(proposed_name);
}

std::optional<std::string> DescribedConsole::ChooseOpenFile() {
  return controls_.ChooseOpenFile();
}

std::optional<std::string> DescribedConsole::ChooseBackupFile(const std::string& folder) {
  return controls_.ChooseOpenFileIn(folder);
}

bool DescribedConsole::BackupRom() {
  return controls_.Checked(kBackupRom);
}

void DescribedConsole::SetBusyState() {
  ApplyState(true);
}

void DescribedConsole::SetIdleState() {
  ApplyState(false);
}

void DescribedConsole::ApplyState(bool busy) {
  for (const StateRule& rule : StateRules())
    controls_.SetEnabled(rule.name, busy ? rule.enabled_when_busy : !rule.enabled_when_busy);
}

}  // namespace orvane::form

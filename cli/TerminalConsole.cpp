#include "cli/TerminalConsole.h"

#include "cli/Progress.h"
#include "commands/ProposedName.h"

namespace orvane {

namespace {
// Redrawing every block would cost more than the block; ten times a second reads as live.
constexpr std::chrono::milliseconds kRedrawInterval{100};
}  // namespace

TerminalConsole::TerminalConsole(TerminalInputs inputs, std::FILE* log, std::FILE* progress)
    : inputs_(std::move(inputs)), log_(log), progress_(progress) {}

void TerminalConsole::BeginCommand(const CommandReport& report) {
  report_ = &report;
  lines_.clear();
  status_.clear();
  loop_start_.reset();
}

void TerminalConsole::AddLogLine(const std::string& text) {
  lines_.push_back(text);
  if (!log_)
    return;
  ClearProgress();
  std::fputs(text.c_str(), log_);
  std::fputc('\n', log_);
  std::fflush(log_);
}

void TerminalConsole::ShowTitle(const std::string& title) {
  AddLogLine("ROM name: " + DisplayTitle(title));
}

void TerminalConsole::SetProgress(int percent) {
  percent_ = percent;
}

void TerminalConsole::SetStatusText(const std::string& text) {
  status_ = text;
  if (text.empty()) {
    loop_start_.reset();
  } else if (!loop_start_) {
    loop_start_ = Steady::now();
  }
  DrawProgress(text.empty());
}

void TerminalConsole::PumpEvents() {}  // Ctrl-C reaches CancelRequested through the signal

std::optional<std::string> TerminalConsole::ChooseSaveFile(const std::string& proposed_name) {
  if (inputs_.save_path)
    return inputs_.save_path;
  return proposed_name;
}

void TerminalConsole::SetIdleState() {
  ClearProgress();
}

void TerminalConsole::DrawProgress(bool force) {
  if (!progress_)
    return;
  const auto now = Steady::now();
  if (!force && drawn_ && now - last_draw_ < kRedrawInterval)
    return;
  last_draw_ = now;
  if (status_.empty()) {
    ClearProgress();
    return;
  }
  const double seconds = std::chrono::duration<double>(now - loop_start_.value_or(now)).count();
  const std::string line =
      ProgressLine(report_ ? report_->bytes : 0, report_ ? report_->total : 0, percent_, seconds);
  std::fprintf(progress_, "\r\033[K%s", line.c_str());
  std::fflush(progress_);
  drawn_ = true;
}

void TerminalConsole::ClearProgress() {
  if (!progress_ || !drawn_)
    return;
  std::fputs("\r\033[K", progress_);
  std::fflush(progress_);
  drawn_ = false;
}

}  // namespace orvane

#include "cli/TerminalConsole.h"

#include "commands/ProposedName.h"

namespace orvane {

namespace {
// Redrawing every block would cost more than the block; ten times a second reads as live.
constexpr std::chrono::milliseconds kRedrawInterval{100};
}  // namespace

TerminalConsole::TerminalConsole(TerminalInputs inputs, std::FILE* log, std::FILE* progress)
    : inputs_(std::move(inputs)), log_(log), progress_(progress) {}

void TerminalConsole::AddLogLine(const std::string& text) {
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
  const auto now = std::chrono::steady_clock::now();
  if (!force && drawn_ && now - last_draw_ < kRedrawInterval)
    return;
  last_draw_ = now;
  if (status_.empty()) {
    ClearProgress();
    return;
  }
  std::fprintf(progress_, "\r\033[K%s  %d%%", status_.c_str(), percent_);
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

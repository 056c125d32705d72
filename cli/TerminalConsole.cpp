#include "cli/TerminalConsole.h"

#include "cli/Progress.h"
#include "commands/Erase.h"
#include "commands/ProposedName.h"
#include "platform/Terminal.h"

namespace orvane {

namespace {
// Redrawing every block would cost more than the block; ten times a second reads as live.
constexpr std::chrono::milliseconds kRedrawInterval{100};
}  // namespace

std::FILE* TerminalOrNull(std::FILE* stream) {
  return IsTerminal(stream) ? stream : nullptr;
}

TerminalConsole::TerminalConsole(TerminalInputs inputs, LineOutput* log, std::FILE* progress,
                                 const Clock& clock)
    : inputs_(std::move(inputs)), log_(log), progress_(progress), clock_(clock) {}

void TerminalConsole::BeginCommand(const CommandReport& report) {
  report_ = &report;
  lines_.clear();
  status_.clear();
  loop_start_.reset();
  erase_start_.reset();
}

void TerminalConsole::AddLogLine(const std::string& text) {
  lines_.push_back(text);
  if (!log_)
    return;
  ClearProgress();
  log_->WriteLine(text);
}

void TerminalConsole::ShowTitle(const std::string& title) {
  AddLogLine("ROM name: " + DisplayTitle(title));
}

void TerminalConsole::SetProgress(int percent) {
  percent_ = percent;
  if (!erase_start_)
    return;
  if (percent >= 100) {
    // The erase is over; its closing line follows.
    erase_start_.reset();
    ClearProgress();
    return;
  }
  DrawProgress(false);
}

void TerminalConsole::SetProgressColor(Colorref color) {
  // The erase is the one step with no status text: its colour says it has begun.
  if (color == EraseColor) {
    erase_start_ = clock_.Now();
  } else {
    erase_start_.reset();
  }
}

void TerminalConsole::SetStatusText(const std::string& text) {
  status_ = text;
  if (text.empty()) {
    loop_start_.reset();
  } else if (!loop_start_) {
    loop_start_ = clock_.Now();
  }
  DrawProgress(text.empty());
}

void TerminalConsole::PumpEvents() {
  // Ctrl-C reaches CancelRequested through the signal. An erase pumps once a second while it
  // waits and polls: the line shows it is still at work.
  if (erase_start_)
    DrawProgress(false);
}

std::optional<std::string> TerminalConsole::ChooseSaveFile(const std::string& proposed_name) {
  if (inputs_.save_path)
    return inputs_.save_path;
  return proposed_name;
}

void TerminalConsole::SetIdleState() {
  erase_start_.reset();
  ClearProgress();
}

std::string TerminalConsole::ProgressText(Time now) const {
  const auto since = [&](Time start) { return std::chrono::duration<double>(now - start).count(); };
  if (erase_start_) {
    const auto wait = inputs_.operation_type == Memory::Sram ? SramEraseWait : RomEraseWait;
    return EraseProgressLine(percent_, since(*erase_start_),
                             std::chrono::duration<double>(wait).count());
  }
  if (status_.empty())
    return {};
  return ProgressLine(report_ ? report_->bytes : 0, report_ ? report_->total : 0, percent_,
                      since(loop_start_.value_or(now)));
}

void TerminalConsole::DrawProgress(bool force) {
  if (!progress_)
    return;
  const Time now = clock_.Now();
  if (!force && drawn_ && now - last_draw_ < kRedrawInterval)
    return;
  last_draw_ = now;
  const std::string line = ProgressText(now);
  if (line.empty()) {
    ClearProgress();
    return;
  }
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

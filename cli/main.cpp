// orvane-cli: the cartridge commands on a terminal.
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>

#include "capture/CapturingTransport.h"
#include "capture/ReplayTransport.h"
#include "cli/BackupList.h"
#include "cli/CancelOnSignal.h"
#include "cli/DiffOutput.h"
#include "cli/GuardedCommand.h"
#include "cli/Json.h"
#include "cli/LineOutput.h"
#include "cli/MapPng.h"
#include "cli/Options.h"
#include "cli/Progress.h"
#include "cli/TerminalConsole.h"
#include "cli/Utf8CommandLine.h"
#include "commands/CancelRequested.h"
#include "commands/Commands.h"
#include "commands/LogLines.h"
#include "commands/VotedRead.h"
#include "emulator/EmulatorTransport.h"
#include "link/SystemTransport.h"
#include "map/BlockMap.h"
#include "map/MapPicture.h"
#include "platform/Paths.h"

namespace {

using orvane::CommandResult;

const char* ResultName(CommandResult result) {
  switch (result) {
    case CommandResult::Done:
      return "done";
    case CommandResult::NotFound:
      return "not-found";
    case CommandResult::Failed:
      return "failed";
    case CommandResult::Cancelled:
      return "cancelled";
    case CommandResult::NoFile:
      return "no-file";
    case CommandResult::Mismatch:
      return "mismatch";
    case CommandResult::Doubtful:
      return "doubtful";
  }
  return "failed";
}

// The failure in plain words, for stderr and the JSON record; none when the command was done.
std::optional<std::string> FailureText(const orvane::GuardedOutcome& outcome,
                                       const orvane::CommandReport& report) {
  if (outcome.exception)
    return outcome.exception;
  if (outcome.result == CommandResult::Done)
    return std::nullopt;
  return report.error.empty() ? std::string(ResultName(outcome.result)) : report.error;
}

// Runs the commands one after another, each with its report, its JSON record (for scripts),
// its failure on stderr (one line, for everyone) and its closing note (for a person at a
// terminal).
class Runner {
 public:
  Runner(orvane::CommandContext& context, orvane::TerminalConsole& console, orvane::LineOutput& out,
         bool json, bool closing_note, std::optional<std::string> memory)
      : context_(context),
        console_(console),
        out_(out),
        json_(json),
        closing_note_(closing_note),
        memory_(std::move(memory)) {}

  CommandResult Run(const char* name, CommandResult (*command)(orvane::CommandContext&)) {
    if (orvane::CancelSignal() != 0) {
      // A signal during the previous command stops the run: the next one does not start.
      std::cerr << "orvane-cli: " << name << ": not started: cancelled\n";
      return CommandResult::Cancelled;
    }
    const orvane::CommandReport& report = context_.report;
    console_.BeginCommand(report);
    const auto start = std::chrono::steady_clock::now();
    const orvane::GuardedOutcome outcome = orvane::RunGuarded(command, context_);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    unexpected_error_ = unexpected_error_ || outcome.unexpected;

    const std::optional<std::string> error = FailureText(outcome, report);
    // A Read's sums follow its log lines, as a report of their own.
    const bool read = std::string_view(name) == "read";
    if (!json_ && read && report.sums) {
      orvane::LogChecksums(console_, *report.sums);
      console_.AddLogLine("");
    }
    if (json_) {
      orvane::CommandRecord record{
          .command = name,
          .memory = memory_,
          .bytes = report.bytes,
          .result = ResultName(outcome.result),
          .error = error,
          .log = console_.lines(),
          .sums = report.sums,
          .first_difference = report.first_difference,
          .differing = report.differing,
          .doubtful = !report.unstable.empty(),
          .unstable = report.unstable,
          .voted = orvane::VotedRanges(report.blocks),
          .seconds = seconds,
      };
      if (report.link_test)
        record.link_test = orvane::LinkTestJson(*report.link_test);
      out_.WriteLine(orvane::ToJson(record));
    }
    if (error)
      std::cerr << "orvane-cli: " << name << ": " << *error << "\n";
    if (closing_note_ && !outcome.exception)
      std::cerr << "orvane-cli: " << orvane::ClosingNote(name, report.bytes, seconds) << "\n";
    return outcome.result;
  }

  bool unexpected_error() const { return unexpected_error_; }

 private:
  orvane::CommandContext& context_;
  orvane::TerminalConsole& console_;
  orvane::LineOutput& out_;
  bool json_;
  bool closing_note_;
  std::optional<std::string> memory_;
  bool unexpected_error_ = false;
};

// The run's exit status: a signal's when one cancelled what was asked, then an internal
// error's, then a failed output's (the work may be done, but its record is lost) or a replay's
// that parted from its capture, then a doubtful dump's or verify's.
int ExitStatus(CommandResult result, bool unexpected_error, bool output_failed) {
  const int signal = orvane::CancelSignal();
  if (signal != 0 && result != CommandResult::Done)
    return orvane::SignalExitStatus(signal);
  if (unexpected_error)
    return orvane::ExitInternal;
  if (result == CommandResult::Doubtful && !output_failed)
    return orvane::ExitDoubtful;
  if (result != CommandResult::Done || output_failed)
    return orvane::ExitFailed;
  return orvane::ExitDone;
}

// Draws the block map of the command that just ran into `path`; false (said on stderr) when
// the file could not be written.
bool WriteBlockMap(const orvane::CommandReport& report, orvane::Memory memory,
                   const std::string& path) {
  const orvane::map::BlockMap map(report, memory);
  if (const auto error = orvane::WritePng(orvane::map::DrawMap(map), path)) {
    std::cerr << "orvane-cli: --map: cannot write " << path << ": " << *error << "\n";
    return false;
  }
  return true;
}

// The largest capture a replay reads: a whole ROM written and verified takes some 17 MB.
constexpr std::size_t ReplayFileLimit = std::size_t{1} << 30;

std::unique_ptr<orvane::ReplayTransport> MakeReplay(const std::string& path) {
  const orvane::FileData file = orvane::ReadFilePrefix(path, ReplayFileLimit);
  if (!file.ok())
    throw std::runtime_error("--replay: cannot read '" + path + "': " + file.error);
  if (file.bytes.size() >= ReplayFileLimit)
    throw std::runtime_error("--replay: '" + path + "' is too large for a capture");
  orvane::CaptureExchanges capture = orvane::ExchangesFromCapture(file.bytes);
  if (!capture.error.empty())
    throw std::runtime_error("--replay: '" + path +
                             "' is not a capture Orvane can replay: " + capture.error);
  return std::make_unique<orvane::ReplayTransport>(std::move(capture.exchanges));
}

// The programmer the options name; `replay` is left pointing at the replayed capture, when
// there is one, for its verdict after the commands. The files are met first: a capture that
// cannot be replayed or made stops the run before anything reaches the cartridge.
std::unique_ptr<orvane::Transport> MakeTransport(orvane::CliOptions& options, orvane::Clock& clock,
                                                 orvane::ReplayTransport*& replay) {
  std::unique_ptr<orvane::Transport> transport;
  if (!options.replay_path.empty()) {
    auto replayed = MakeReplay(options.replay_path);
    replay = replayed.get();
    transport = std::move(replayed);
  }
  std::unique_ptr<orvane::PcapngWriter> capture;
  const std::string& path = options.capture_path;
  if (!path.empty()) {
    capture = std::make_unique<orvane::PcapngWriter>(path);
    if (!capture->ok())
      throw std::runtime_error("--capture: cannot create '" + path + "': " + capture->error());
  }
  if (!transport && options.emulate_dir.empty())
    transport = orvane::MakeSystemTransport();
  else if (!transport)
    transport = orvane::MakeFolderTransport(orvane::PathFromUtf8(options.emulate_dir), clock,
                                            std::move(options.faults));
  if (!capture)
    return transport;
  return std::make_unique<orvane::CapturingTransport>(
      std::move(transport), std::move(capture), clock, [path](const std::string& error) {
        std::cerr << "orvane-cli: --capture: cannot write '" << path << "': " << error
                  << "; the capture ends here, the commands go on\n";
      });
}

// The replay's verdict on stderr; true when the commands' transfers were the capture's.
bool ReportReplay(const orvane::ReplayTransport& replay) {
  if (const auto difference = replay.difference()) {
    std::cerr << "orvane-cli: --replay: differs from the capture: " << *difference << "\n";
    return false;
  }
  std::cerr << "orvane-cli: --replay: the commands' " << replay.replayed()
            << " exchanges match the capture\n";
  return true;
}

int Run(orvane::CliOptions& options) {
  if (options.command == orvane::CliCommand::Backups) {
    // The folder alone: no programmer, no clock.
    orvane::LineOutput out(stdout);
    return orvane::ListBackups(options.json, out);
  }
  const std::unique_ptr<orvane::Clock> clock = orvane::MakeProgramClock(options.virtual_clock);

  std::unique_ptr<orvane::Transport> transport;
  orvane::ReplayTransport* replay = nullptr;
  try {
    transport = MakeTransport(options, *clock, replay);
  } catch (const std::exception& e) {
    std::cerr << "orvane-cli: " << e.what() << "\n";
    return orvane::ExitFailed;
  }

  const bool sram = options.inputs.operation_type == orvane::Memory::Sram;
  orvane::ProgrammerLink link(std::move(transport));
  std::FILE* const terminal = orvane::TerminalOrNull(stderr);
  orvane::LineOutput out(stdout);
  orvane::TerminalConsole console(std::move(options.inputs), options.json ? nullptr : &out,
                                  terminal, *clock);
  orvane::CommandContext context{link, console, *clock};
  using orvane::CliCommand;
  Runner runner(context, console, out, options.json, terminal != nullptr,
                options.command == CliCommand::Detect || options.command == CliCommand::LinkTest
                    ? std::nullopt
                    : std::optional(sram ? "sram" : "rom"));

  orvane::CancelOnSignals();
  CommandResult result = CommandResult::Failed;
  // After a verify's lines, for a person: the rows where the cartridge parts from the file.
  const auto print_diff = [&] {
    if (!options.diff_rows || options.json)
      return;
    for (const std::string& line :
         orvane::VerifyDiffLines(context.report, *options.diff_rows, orvane::ColourFor(stdout)))
      out.WriteLine(line);
  };
  switch (options.command) {
    case CliCommand::Detect:
      result = runner.Run("detect", orvane::RunDetect);
      break;
    case CliCommand::Read:
      result = runner.Run("read", orvane::RunDump);
      break;
    case CliCommand::Write:
      result = runner.Run("write", orvane::RunProgram);
      if (result == CommandResult::Done && options.verify_after_write) {
        result = runner.Run("verify", orvane::RunVerifyWritten);
        print_diff();
      }
      break;
    case CliCommand::Verify:
      result = runner.Run("verify", orvane::RunVerify);
      print_diff();
      break;
    case CliCommand::Erase:
      result = runner.Run("erase", orvane::RunErase);
      break;
    case CliCommand::Restore:
      result = runner.Run("restore", orvane::RunRestore);
      break;
    case CliCommand::Backups:
      break;  // listed before the programmer is reached
    case CliCommand::LinkTest:
      context.link_test_settings = options.link_test;
      result = runner.Run("link-test", orvane::RunLinkTest);
      break;
  }
  bool map_failed = false;
  if (!options.map_path.empty())
    map_failed = !WriteBlockMap(context.report, sram ? orvane::Memory::Sram : orvane::Memory::Rom,
                                options.map_path);
  if (out.error())
    std::cerr << "orvane-cli: cannot write to stdout: " << *out.error()
              << " (the commands ran to their end)\n";
  const bool replay_differs = replay && !ReportReplay(*replay);
  return ExitStatus(result, runner.unexpected_error(),
                    out.error().has_value() || map_failed || replay_differs);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is written: a reader that goes away must not end a write half done.
  orvane::IgnoreBrokenPipes();
  std::setlocale(LC_TIME, "");  // "Time: " lines in the user's time format, as the window's
  try {
    orvane::Utf8CommandLine command_line(argc, argv);
    auto parsed = orvane::ParseOptions(command_line.argc(), command_line.argv());
    if (const int* status = std::get_if<int>(&parsed))
      return *status;
    return Run(std::get<orvane::CliOptions>(parsed));
  } catch (const std::exception& e) {
    std::cerr << "orvane-cli: unexpected error: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "orvane-cli: unexpected error\n";
  }
  return orvane::ExitInternal;
}

// orvane-cli: the cartridge commands on a terminal.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>

#include "cli/Json.h"
#include "cli/Options.h"
#include "cli/Progress.h"
#include "cli/TerminalConsole.h"
#include "cli/Utf8CommandLine.h"
#include "commands/CancelRequested.h"
#include "commands/Commands.h"
#include "commands/Frame.h"
#include "emulator/EmulatorTransport.h"
#include "link/SystemTransport.h"
#include "platform/Convert.h"
#include "platform/Paths.h"
#include "platform/Terminal.h"

namespace {

using orvane::CommandResult;

volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) {
  interrupted = 1;
  orvane::CancelRequested = true;
  // A second Ctrl-C ends the program at once.
  std::signal(SIGINT, SIG_DFL);
}

int ExitStatus(CommandResult result) {
  if (result == CommandResult::Done)
    return orvane::ExitDone;
  if (interrupted)
    return orvane::ExitInterrupted;
  return orvane::ExitFailed;
}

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
  }
  return "failed";
}

bool StartsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// What went wrong, in the log's own words where it has them.
std::optional<std::string> ErrorOf(CommandResult result, const std::vector<std::string>& log) {
  const auto line_after = [&](std::string_view prefix) -> std::optional<std::string> {
    for (const auto& line : log) {
      if (StartsWith(line, prefix))
        return line.substr(prefix == "Error: " ? prefix.size() : 0);
    }
    return std::nullopt;
  };
  switch (result) {
    case CommandResult::Done:
      return std::nullopt;
    case CommandResult::Mismatch:
      return line_after("Verify failed: ");
    case CommandResult::Cancelled:
      return "cancelled";
    case CommandResult::NoFile:
      return "no file";
    case CommandResult::NotFound:
      return line_after("Orvane is not found!").value_or("Orvane is not found!");
    case CommandResult::Failed:
      return line_after("Error: ").value_or("failed");
  }
  return std::nullopt;
}

// Runs the commands one after another, each with its report, its JSON record (for scripts)
// and its closing note (for a person at a terminal: scripts keep a clean stderr).
class Runner {
 public:
  Runner(orvane::CommandContext& context, orvane::TerminalConsole& console, bool json,
         bool closing_note, std::optional<std::string> memory)
      : context_(context),
        console_(console),
        json_(json),
        closing_note_(closing_note),
        memory_(std::move(memory)) {}

  CommandResult Run(const char* name, CommandResult (*command)(orvane::CommandContext&)) {
    orvane::CommandReport report;
    context_.report = &report;
    console_.BeginCommand(report);
    const auto start = std::chrono::steady_clock::now();
    CommandResult result = CommandResult::Failed;
    std::optional<std::string> convert_error;
    try {
      result = command(context_);
    } catch (const orvane::ConvertError& e) {
      convert_error = e.what();
      std::cerr << e.what() << "\n";
    }
    context_.report = nullptr;
    // The log on stdout says why the programmer could not be opened; scripts read stderr.
    if (!context_.link.open_failure_reason().empty())
      std::cerr << context_.link.open_failure_reason() << "\n";
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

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
          .result = ResultName(result),
          .error = convert_error ? convert_error : ErrorOf(result, console_.lines()),
          .log = console_.lines(),
          .sums = report.sums,
          .first_difference = report.first_difference,
          .differing = report.differing,
          .seconds = seconds,
      };
      std::fputs((orvane::ToJson(record) + "\n").c_str(), stdout);
      std::fflush(stdout);
    }
    if (closing_note_ && !convert_error)
      std::cerr << "orvane-cli: " << orvane::ClosingNote(name, report.bytes, seconds) << "\n";
    return result;
  }

 private:
  orvane::CommandContext& context_;
  orvane::TerminalConsole& console_;
  bool json_;
  bool closing_note_;
  std::optional<std::string> memory_;
};

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_TIME, "");  // "Time: " lines in the user's time format, as the window's
  orvane::Utf8CommandLine command_line(argc, argv);
  auto parsed = orvane::ParseOptions(command_line.argc(), command_line.argv());
  if (const int* status = std::get_if<int>(&parsed))
    return *status;
  orvane::CliOptions& options = std::get<orvane::CliOptions>(parsed);

  std::unique_ptr<orvane::Clock> clock;
  if (options.virtual_clock) {
    // From the real time, so an erase a run left going ends by one calendar on either clock.
    clock = std::make_unique<orvane::VirtualClock>(std::time(nullptr));
  } else {
    clock = std::make_unique<orvane::SystemClock>();
  }

  std::unique_ptr<orvane::Transport> transport;
  if (!options.emulate_dir.empty()) {
    try {
      transport = orvane::MakeFolderTransport(orvane::PathFromUtf8(options.emulate_dir), *clock,
                                              std::move(options.faults));
    } catch (const std::exception& e) {
      std::cerr << "orvane-cli: " << e.what() << "\n";
      return orvane::ExitFailed;
    }
  } else {
    transport = orvane::MakeSystemTransport();
  }

  const bool sram = options.inputs.operation_type == 1;
  orvane::ProgrammerLink link(std::move(transport));
  const bool terminal = orvane::IsTerminal(stderr);
  orvane::TerminalConsole console(std::move(options.inputs), options.json ? nullptr : stdout,
                                  terminal ? stderr : nullptr);
  orvane::CommandContext context{link, console, *clock};
  using orvane::CliCommand;
  Runner runner(
      context, console, options.json, terminal,
      options.command == CliCommand::Detect ? std::nullopt : std::optional(sram ? "sram" : "rom"));

  std::signal(SIGINT, OnInterrupt);
  CommandResult result = CommandResult::Failed;
  switch (options.command) {
    case CliCommand::Detect:
      result = runner.Run("detect", orvane::RunDetect);
      break;
    case CliCommand::Read:
      result = runner.Run("read", orvane::RunDump);
      break;
    case CliCommand::Write:
      result = runner.Run("write", orvane::RunProgram);
      if (result == CommandResult::Done && options.verify_after_write)
        result = runner.Run("verify", orvane::RunVerify);
      break;
    case CliCommand::Verify:
      result = runner.Run("verify", orvane::RunVerify);
      break;
    case CliCommand::Erase:
      result = runner.Run("erase", orvane::RunErase);
      break;
  }
  return ExitStatus(result);
}

// orvane-cli: the cartridge commands on a terminal.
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
#include "commands/CancelRequested.h"
#include "commands/Commands.h"
#include "commands/LogLines.h"
#include "emulator/EmulatorTransport.h"
#include "link/SystemTransport.h"
#include "platform/Convert.h"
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
    const orvane::CommandReport& report = context_.report;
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
          .error = convert_error          ? convert_error
                   : report.error.empty() ? std::nullopt
                                          : std::optional(report.error),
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
  auto parsed = orvane::ParseOptions(argc, argv);
  if (const int* status = std::get_if<int>(&parsed))
    return *status;
  orvane::CliOptions& options = std::get<orvane::CliOptions>(parsed);

  std::unique_ptr<orvane::Clock> clock;
  if (options.virtual_clock) {
    clock = std::make_unique<orvane::VirtualClock>();
  } else {
    clock = std::make_unique<orvane::SystemClock>();
  }

  std::unique_ptr<orvane::Transport> transport;
  if (!options.emulate_dir.empty()) {
    try {
      auto cartridge =
          std::make_shared<orvane::Cartridge>(std::filesystem::path(options.emulate_dir));
      transport = std::make_unique<orvane::EmulatorTransport>(std::move(cartridge), *clock,
                                                              std::move(options.faults));
    } catch (const std::exception& e) {
      std::cerr << "orvane-cli: " << e.what() << "\n";
      return orvane::ExitFailed;
    }
  } else {
    transport = orvane::MakeSystemTransport();
  }

  const bool sram = options.inputs.operation_type == orvane::Memory::Sram;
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
        result = runner.Run("verify", orvane::RunVerifyWritten);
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

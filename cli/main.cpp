// orvane-cli: the cartridge commands on a terminal.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/TerminalConsole.h"
#include "commands/CancelRequested.h"
#include "commands/Commands.h"
#include "emulator/EmulatorTransport.h"
#include "link/SystemTransport.h"
#include "platform/Convert.h"
#include "platform/Terminal.h"

namespace {

using orvane::CommandResult;

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) {
  interrupted = 1;
  orvane::CancelRequested = true;
  // A second Ctrl-C ends the program at once.
  std::signal(SIGINT, SIG_DFL);
}

int ExitStatus(CommandResult result) {
  if (result == CommandResult::Done)
    return kExitDone;
  if (interrupted)
    return kExitInterrupted;
  return kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Orvane cartridge programmer: detect, read, write and erase a cartridge's ROM or SRAM.",
      "orvane-cli"};
  app.require_subcommand(1);
  // One syntax on every system: on Windows CLI11 would take "/path" arguments for "/option"s.
  app.allow_windows_style_options(false);

  std::string emulate_dir;
  bool virtual_clock = false;
  std::vector<std::string> fault_specs;
  auto* emulate = app.add_option("--emulate", emulate_dir,
                                 "Use the emulated programmer with the cartridge kept in DIR "
                                 "(created with a demo ROM when missing)")
                      ->type_name("DIR");
  app.add_flag(
         "--virtual-clock", virtual_clock,
         "Run the emulated programmer and the commands on a virtual clock: waits pass at once")
      ->needs(emulate);
  app.add_option("--fault", fault_specs,
                 std::string("Inject a fault into the emulated programmer (repeatable): ") +
                     orvane::FaultPlan::Syntax())
      ->type_name("SPEC")
      ->needs(emulate);

  orvane::TerminalInputs inputs;
  bool sram = false;

  auto* detect = app.add_subcommand("detect", "Check that the programmer answers; show the title");

  auto* read = app.add_subcommand("read", "Dump the ROM (or the SRAM) into a file");
  read->add_flag("--sram", sram, "Read the SRAM instead of the ROM");
  read->add_option("--size", inputs.dump_size_text,
                   "Bytes to read: decimal, or hexadecimal after $, x or 0x (default 8192)")
      ->type_name("TEXT");
  std::string output_path;
  read->add_option("-o,--output", output_path,
                   "The file to write (default: the title plus .vb or .ram, in this folder)")
      ->type_name("FILE");

  auto* write = app.add_subcommand("write", "Program the ROM (or the SRAM) from a file");
  write->add_flag("--sram", sram, "Write the SRAM instead of the ROM");
  bool no_auto_erase = false;
  write->add_flag("--no-auto-erase", no_auto_erase, "Do not erase before writing");
  std::string input_path;
  write->add_option("FILE", input_path, "The image to write")->required()->type_name("FILE");

  auto* erase = app.add_subcommand("erase", "Erase the ROM (or clear the SRAM)");
  erase->add_flag("--sram", sram, "Clear the SRAM instead of erasing the ROM");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kExitUsage;
  }

  orvane::FaultPlan faults;
  for (const auto& spec : fault_specs) {
    if (!faults.Add(spec)) {
      std::cerr << "orvane-cli: --fault: '" << spec
                << "' is not one of: " << orvane::FaultPlan::Syntax() << "\n";
      return kExitUsage;
    }
  }

  inputs.operation_type = sram ? 1 : 0;
  inputs.auto_erase = !no_auto_erase;
  if (!output_path.empty())
    inputs.save_path = output_path;
  if (!input_path.empty())
    inputs.open_path = input_path;

  std::unique_ptr<orvane::Clock> clock;
  if (virtual_clock) {
    clock = std::make_unique<orvane::VirtualClock>();
  } else {
    clock = std::make_unique<orvane::SystemClock>();
  }

  std::unique_ptr<orvane::Transport> transport;
  if (!emulate_dir.empty()) {
    try {
      auto cartridge = std::make_shared<orvane::Cartridge>(std::filesystem::path(emulate_dir));
      transport = std::make_unique<orvane::EmulatorTransport>(std::move(cartridge), *clock,
                                                              std::move(faults));
    } catch (const std::exception& e) {
      std::cerr << "orvane-cli: " << e.what() << "\n";
      return kExitFailed;
    }
  } else {
    transport = orvane::MakeSystemTransport();
  }

  orvane::ProgrammerLink link(std::move(transport));
  orvane::TerminalConsole console(std::move(inputs), stdout,
                                  orvane::IsTerminal(stderr) ? stderr : nullptr);
  orvane::CommandContext context{link, console, *clock};

  std::signal(SIGINT, OnInterrupt);
  try {
    CommandResult result = CommandResult::Failed;
    if (*detect)
      result = orvane::RunDetect(context);
    if (*read)
      result = orvane::RunDump(context);
    if (*write)
      result = orvane::RunProgram(context);
    if (*erase)
      result = orvane::RunErase(context);
    return ExitStatus(result);
  } catch (const orvane::ConvertError& e) {
    std::cerr << e.what() << "\n";
    return kExitFailed;
  }
}

#include "cli/Options.h"

#include <CLI/CLI.hpp>
#include <iostream>

namespace orvane {

std::variant<CliOptions, int> ParseOptions(int argc, char** argv) {
  CLI::App app{
      "Orvane cartridge programmer: detect, read, write, verify and erase a cartridge's ROM or "
      "SRAM.",
      "orvane-cli"};
  app.require_subcommand(1);
  // One syntax on every system: on Windows CLI11 would take "/path" arguments for "/option"s.
  app.allow_windows_style_options(false);
  app.footer(
      "Exit status: 0 done; 1 failed, not found, cancelled or differing; 2 usage error; "
      "130 interrupted by Ctrl-C.");

  CliOptions options;
  std::vector<std::string> fault_specs;
  auto* emulate = app.add_option("--emulate", options.emulate_dir,
                                 "Use the emulated programmer with the cartridge kept in DIR "
                                 "(created with a demo ROM when missing)")
                      ->type_name("DIR");
  app.add_flag(
         "--virtual-clock", options.virtual_clock,
         "Run the emulated programmer and the commands on a virtual clock: waits pass at once")
      ->needs(emulate);
  app.add_option("--fault", fault_specs,
                 std::string("Inject a fault into the emulated programmer (repeatable): ") +
                     FaultPlan::Syntax())
      ->type_name("SPEC")
      ->needs(emulate);
  app.add_flag("--json", options.json,
               "Print one JSON object per command on stdout instead of the log lines");

  TerminalInputs& inputs = options.inputs;
  bool sram = false;
  std::string input_path;
  std::string output_path;
  bool no_auto_erase = false;

  auto* detect = app.add_subcommand("detect", "Check that the programmer answers; show the title");

  auto* read = app.add_subcommand(
      "read", "Dump the ROM (or the SRAM) into a file; print its CRC32 and SHA-256");
  read->add_flag("--sram", sram, "Read the SRAM instead of the ROM");
  read->add_option("--size", inputs.dump_size_text,
                   "Bytes to read: decimal, or hexadecimal after $, x or 0x (default 8192)")
      ->type_name("TEXT");
  read->add_option("-o,--output", output_path,
                   "The file to write (default: the title plus .vb or .ram, in this folder)")
      ->type_name("FILE");

  auto* write = app.add_subcommand("write", "Program the ROM (or the SRAM) from a file");
  write->add_flag("--sram", sram, "Write the SRAM instead of the ROM");
  write->add_flag("--no-auto-erase", no_auto_erase, "Do not erase before writing");
  write->add_flag("--verify", options.verify_after_write,
                  "Read the cartridge back after writing and compare it with the file");
  write->add_option("FILE", input_path, "The image to write")->required()->type_name("FILE");

  auto* verify = app.add_subcommand(
      "verify", "Compare the ROM (or the SRAM) with a file, laid out as a write lays it down");
  verify->add_flag("--sram", sram, "Compare the SRAM instead of the ROM");
  verify->add_option("FILE", input_path, "The image to compare with")
      ->required()
      ->type_name("FILE");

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
    return ExitUsage;
  }

  for (const auto& spec : fault_specs) {
    if (!options.faults.Add(spec)) {
      std::cerr << "orvane-cli: --fault: '" << spec << "' is not one of: " << FaultPlan::Syntax()
                << "\n";
      return ExitUsage;
    }
  }
  const std::pair<const CLI::App*, CliCommand> commands[] = {
      {detect, CliCommand::Detect}, {read, CliCommand::Read},   {write, CliCommand::Write},
      {verify, CliCommand::Verify}, {erase, CliCommand::Erase},
  };
  for (const auto& [subcommand, command] : commands) {
    if (*subcommand)
      options.command = command;
  }

  inputs.operation_type = sram ? Memory::Sram : Memory::Rom;
  inputs.auto_erase = !no_auto_erase;
  if (!output_path.empty())
    inputs.save_path = output_path;
  if (!input_path.empty())
    inputs.open_path = input_path;
  return options;
}

}  // namespace orvane

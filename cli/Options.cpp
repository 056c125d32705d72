#include "cli/Options.h"

#include <CLI/CLI.hpp>
#include <iostream>

#ifndef ORVANE_VERSION
#error "the build passes the project's version as ORVANE_VERSION"
#endif

namespace orvane {

namespace {

// An empty DIR or FILE is a script's unset variable: `--emulate "$CART"` must never fall back
// to the real programmer, `-o ""` never to the proposed name.
const CLI::Validator kNotEmpty(
    [](const std::string& value) {
      return value.empty() ? std::string("an empty path") : std::string();
    },
    "");

// One digit from 1 to 8; an empty N is a script's unset variable, never the default.
const CLI::Validator kQueueDepth(
    [](const std::string& value) {
      if (value.size() == 1 && value[0] >= '1' &&
          value[0] <= static_cast<char>('0' + MaxQueueDepth)) {
        return std::string();
      }
      return "'" + value + "' is not a number from 1 to " + std::to_string(MaxQueueDepth);
    },
    "");

std::string FaultHelp() {
  std::string help =
      "Inject a fault into the emulated programmer; repeatable, each one acts. Block transfers "
      "are the 2048-byte payloads, counted from the run's first:";
  for (const FaultKind& kind : FaultPlan::Kinds()) {
    std::string form = kind.form;
    form.resize(std::max<std::size_t>(form.size() + 2, 14), ' ');
    help += "\n  " + form + kind.meaning;
  }
  return help;
}

// The subcommands, as the help lists them: "detect, read, write, verify, erase".
std::string SubcommandNames(const CLI::App& app) {
  std::string names;
  for (const CLI::App* subcommand : app.get_subcommands([](const CLI::App*) { return true; }))
    names += (names.empty() ? "" : ", ") + subcommand->get_name();
  return names;
}

// What the parser did not understand, named: an unknown subcommand, option or argument.
std::string NotUnderstood(const CLI::App& app, const CLI::ParseError& error) {
  const std::vector<std::string> extras = app.remaining(true);
  const bool no_subcommand = app.get_subcommands().empty();
  if (extras.empty()) {
    if (no_subcommand)
      return "a subcommand is required: one of " + SubcommandNames(app);
    return error.what();
  }
  const std::string& first = extras.front();
  if (first.starts_with("-"))
    return "unknown option '" + first + "'";
  if (no_subcommand)
    return "unknown subcommand '" + first + "': one of " + SubcommandNames(app);
  return "unexpected argument '" + first + "'";
}

}  // namespace

std::variant<CliOptions, int> ParseOptions(int argc, char** argv) {
  CLI::App app{
      "Orvane cartridge programmer: detect, read, write, verify and erase a cartridge's ROM or "
      "SRAM.",
      "orvane-cli"};
  app.require_subcommand(1);
  // One syntax on every system: on Windows CLI11 would take "/path" arguments for "/option"s.
  app.allow_windows_style_options(false);
  app.footer(
      "Exit status: 0 done; 1 failed, not found, differing, or the output could not be "
      "written; 2 usage error; 3 unexpected internal error; 130 cancelled by Ctrl-C (SIGINT); "
      "143 cancelled by SIGTERM; 129 cancelled by SIGHUP.");
  app.set_version_flag("--version", "orvane-cli " ORVANE_VERSION, "Print the version and exit");

  CliOptions options;
  std::vector<std::string> fault_specs;
  auto* emulate = app.add_option("--emulate", options.emulate_dir,
                                 "Use the emulated programmer with the cartridge kept in DIR "
                                 "(created with a demo ROM when missing)")
                      ->type_name("DIR")
                      ->check(kNotEmpty);
  app.add_flag(
         "--virtual-clock", options.virtual_clock,
         "Run the emulated programmer and the commands on a virtual clock: waits pass at once")
      ->needs(emulate);
  app.add_option("--fault", fault_specs, FaultHelp())->type_name("FAULT")->needs(emulate);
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
      ->type_name("FILE")
      ->check(kNotEmpty);

  // Queued reads are a dump's and a verify's: a write never queues, see QueuedBlockLoop.h.
  const auto add_queue = [&inputs](CLI::App* command) {
    command
        ->add_option("--queue", inputs.queue_depth,
                     "Keep up to N block reads submitted ahead, 1 to 8 (default 1: one at a time)")
        ->type_name("N")
        ->check(kQueueDepth);
  };
  add_queue(read);

  auto* write = app.add_subcommand("write", "Program the ROM (or the SRAM) from a file");
  write->add_flag("--sram", sram, "Write the SRAM instead of the ROM");
  write->add_flag("--no-auto-erase", no_auto_erase, "Do not erase before writing");
  write->add_flag("--verify", options.verify_after_write,
                  "Read the cartridge back after writing and compare it with the file");
  write->add_option("FILE", input_path, "The image to write")
      ->required()
      ->type_name("FILE")
      ->check(kNotEmpty);

  auto* verify = app.add_subcommand(
      "verify", "Compare the ROM (or the SRAM) with a file, laid out as a write lays it down");
  verify->add_flag("--sram", sram, "Compare the SRAM instead of the ROM");
  verify->add_option("FILE", input_path, "The image to compare with")
      ->required()
      ->type_name("FILE")
      ->check(kNotEmpty);

  add_queue(verify);

  auto* erase = app.add_subcommand("erase", "Erase the ROM (or clear the SRAM)");
  erase->add_flag("--sram", sram, "Clear the SRAM instead of erasing the ROM");

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --version
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "orvane-cli: " << NotUnderstood(app, e)
              << "\nRun with --help for more information.\n";
    return ExitUsage;
  }

  for (const auto& spec : fault_specs) {
    if (!options.faults.Add(spec)) {
      std::cerr << "orvane-cli: --fault: unknown fault '" << spec << "': one of "
                << FaultPlan::Syntax() << "\n";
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

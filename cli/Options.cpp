#include "cli/Options.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include "cli/MapPng.h"

#include "platform/Convert.h"
#include "platform/Text.h"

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

// --map on the subcommands that keep a record per block.
CLI::Option* AddMapOption(CLI::App& subcommand, std::string& path, const std::string& help) {
  return subcommand
      .add_option("--map", path, CanWritePng() ? help : "Not in this build: it has no PNG library")
      ->type_name("FILE.png")
      ->check(kNotEmpty);
}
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

// The subcommands, as the help lists them: "detect, read, write, verify, erase, link-test".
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

// --diff and --diff=N: the hex diff's most rows, 32 when no N is given.
CLI::Option* AddDiffOption(CLI::App& command, int& rows, const std::string& help) {
  return command.add_flag("--diff{32}", rows, help)
      ->check(CLI::Range(1, 1 << 20))
      ->option_text("[=N]");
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
      "written; 2 usage error; 3 doubtful: a read or verify with --vote could not decide some "
      "bytes (the file is still written); 4 unexpected internal error; 130 cancelled by Ctrl-C "
      "(SIGINT); "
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
  app.add_option("--capture", options.capture_path,
                 "Record every transfer with the programmer in FILE, a pcapng capture of USB "
                 "(Linux usbmon records) that Wireshark and tshark open")
      ->type_name("FILE")
      ->check(kNotEmpty);
  app.add_option("--replay", options.replay_path,
                 "With --emulate: the programmer answers from the capture FILE instead, and the "
                 "commands' transfers must be the capture's; the first that differs is reported "
                 "and fails the run. The cartridge in DIR is neither read nor changed; waits "
                 "pass at once")
      ->type_name("FILE")
      ->check(kNotEmpty)
      ->needs(emulate);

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
  const std::string vote_help =
      "Read each block twice; where the reads differ, up to three more decide each byte by "
      "majority";
  read->add_flag("--vote", inputs.read_twice, vote_help);
  read->add_option("-o,--output", output_path,
                   "The file to write (default: the title plus .vb or .ram, in this folder)")
      ->type_name("FILE")
      ->check(kNotEmpty);
  AddMapOption(*read, options.map_path,
               "Draw the block map of a voted read as a PNG (a read without a vote keeps no "
               "block: every cell is not reached)");
  std::string resume_path;
  read->add_option("--resume", resume_path,
                   "Continue the dump in FILE (or in FILE.partial, which a failed read keeps) "
                   "from its last whole block, once its block before that matches the cartridge")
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
  auto* verify_after =
      write->add_flag("--verify", options.verify_after_write,
                      "Read the cartridge back after writing and compare it with the file");
  AddMapOption(*write, options.map_path,
               "With --verify: draw the verify's block map as a PNG, as verify --map does")
      ->needs(verify_after);
  int diff_rows = 0;
  auto* write_diff = AddDiffOption(*write, diff_rows,
                                   "With --verify: print the rows that differ, as verify --diff")
                         ->needs(verify_after);
  write->add_option("FILE", input_path, "The image to write")
      ->required()
      ->type_name("FILE")
      ->check(kNotEmpty);

  auto* verify = app.add_subcommand(
      "verify", "Compare the ROM (or the SRAM) with a file, laid out as a write lays it down");
  verify->add_flag("--sram", sram, "Compare the SRAM instead of the ROM");
  verify->add_flag("--vote", inputs.read_twice, vote_help);
  verify->add_option("FILE", input_path, "The image to compare with")
      ->required()
      ->type_name("FILE")
      ->check(kNotEmpty);
  AddMapOption(*verify, options.map_path,
               "Draw the block map as a PNG: a cell per 2048-byte block, equal, differing "
               "(shaded by how many bytes), erased or not reached; a legend and the first "
               "differing address");

  auto* diff = AddDiffOption(*verify, diff_rows,
                             "After the lines, print the rows that differ as a hex diff: at most "
                             "N rows (--diff=N, default 32); coloured on a terminal");

  add_queue(verify);

  auto* erase = app.add_subcommand("erase", "Erase the ROM (or clear the SRAM)");
  erase->add_flag("--sram", sram, "Clear the SRAM instead of erasing the ROM");

  auto* backups = app.add_subcommand(
      "backups",
      "List the backups taken before changes, newest first (with --json: one object "
      "per backup)");

  auto* restore = app.add_subcommand(
      "restore",
      "Write a backup back to the memory it came from (the ROM erased first) and "
      "verify it; refused unless the backup index lists it unchanged");
  restore->add_flag("--sram", sram, "Restore an SRAM backup (without it: a ROM backup)");
  restore
      ->add_option("BACKUP", input_path,
                   "The backup: its file name in the backups folder, "
                   "or a path to it")
      ->required()
      ->type_name("BACKUP")
      ->check(kNotEmpty);

  // Only where the ROM may be erased: a write with Auto Erase, an erase, a restore.
  constexpr const char* kBackupRomHelp =
      "Keep a backup of the whole ROM before erasing it (the SRAM is always backed up before "
      "it changes)";
  for (CLI::App* changes : {write, erase, restore})
    changes->add_flag("--backup-rom", inputs.backup_rom, kBackupRomHelp);
  auto* link_test = app.add_subcommand(
      "link-test",
      "Test the cable and the cartridge, writing nothing: loopback patterns, then a timed read "
      "of 64 ROM blocks twice; tells a link fault from a cartridge fault");
  link_test
      ->add_option("--rounds", options.link_test.rounds,
                   "Passes over the loopback patterns (default 64)")
      ->check(CLI::Range(1, 1 << 20))
      ->option_text("N");
  std::string address_text = "0";
  link_test
      ->add_option("--address", address_text,
                   "Where the read starts: decimal, or hexadecimal after $, x or 0x (default 0)")
      ->type_name("A");

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --version
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "orvane-cli: " << NotUnderstood(app, e)
              << "\nRun with --help for more information.\n";
    return ExitUsage;
  }

  if (!options.map_path.empty() && !CanWritePng()) {
    std::cerr << "orvane-cli: --map: this build cannot write PNG pictures: it has no PNG "
                 "library\n";
    return ExitUsage;
  }
  if (!options.replay_path.empty() && !fault_specs.empty()) {
    std::cerr << "orvane-cli: --fault acts on the emulated programmer, which a --replay does "
                 "not use\nRun with --help for more information.\n";
    return ExitUsage;
  }
  // The dump resumed is the output: a second one could only be a mistake.
  if (!resume_path.empty() && !output_path.empty()) {
    std::cerr << "orvane-cli: read: --resume FILE is the output: give no -o with it\n"
                 "Run with --help for more information.\n";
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
      {detect, CliCommand::Detect},   {read, CliCommand::Read},
      {write, CliCommand::Write},     {verify, CliCommand::Verify},
      {erase, CliCommand::Erase},     {backups, CliCommand::Backups},
      {restore, CliCommand::Restore}, {link_test, CliCommand::LinkTest},
  };
  for (const auto& [subcommand, command] : commands) {
    if (*subcommand)
      options.command = command;
  }

  // A capture answers at once, whatever the waits it records: the commands need not wait either.
  if (!options.replay_path.empty())
    options.virtual_clock = true;
  if (*diff || *write_diff)
    options.diff_rows = static_cast<std::size_t>(diff_rows);
  if (*link_test) {
    const std::optional<std::int32_t> address = TryStrToInt(address_text);
    if (!address || *address < 0 || static_cast<std::uint32_t>(*address) > LinkTestLastAddress) {
      std::cerr << "orvane-cli: --address: '" << address_text << "' is not an address from 0 to "
                << HexAddress(LinkTestLastAddress)
                << " (the read's 64 blocks must lie in the ROM)\n";
      return ExitUsage;
    }
    options.link_test.address = static_cast<std::uint32_t>(*address);
  }
  inputs.operation_type = sram ? Memory::Sram : Memory::Rom;
  inputs.auto_erase = !no_auto_erase;
  if (!output_path.empty())
    inputs.save_path = output_path;
  if (!input_path.empty())
    inputs.open_path = input_path;
  if (!resume_path.empty())
    inputs.resume_path = resume_path;
  return options;
}

}  // namespace orvane

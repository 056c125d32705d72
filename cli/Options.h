#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "cli/TerminalConsole.h"
#include "commands/LinkTestReport.h"
#include "emulator/FaultPlan.h"

namespace orvane {

// Exit statuses scripts can rely on.
inline constexpr int ExitDone = 0;
inline constexpr int ExitFailed = 1;  // failed, not found, differing, or output not written
inline constexpr int ExitUsage = 2;
inline constexpr int ExitDoubtful = 3;  // a voted read or verify left bytes undecided
inline constexpr int ExitInternal = 4;  // an exception no command expected
// Cancelled by a signal: 128 + the signal, as a shell reports it (130 for Ctrl-C).

enum class CliCommand { Detect, Read, Write, Verify, Erase, Backups, Restore, LinkTest };

struct CliOptions {
  std::string emulate_dir;  // empty: the real programmer
  bool virtual_clock = false;
  FaultPlan faults;
  bool json = false;
  std::string capture_path;  // empty: no capture
  std::string replay_path;   // empty: the emulated programmer answers, not a capture
  CliCommand command = CliCommand::Detect;
  bool verify_after_write = false;
  std::string map_path;  // verify, read: where to draw the block map as a PNG; empty: none
  std::optional<std::size_t> diff_rows;  // verify --diff: the hex diff's most rows
  LinkTestSettings link_test;
  TerminalInputs inputs;
};

// The command line's options, or the status to exit with at once (help was printed, or a
// usage error was reported on stderr).
std::variant<CliOptions, int> ParseOptions(int argc, char** argv);

}  // namespace orvane

// Every emulator fault against every command it can meet, run two ways: through the command
// layer in-process, and through orvane-cli as a process on a cartridge folder.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

#include "commands/Commands.h"
#include "tests/faults/FaultCases.h"
#include "tests/support/Fixture.h"

extern char** environ;

namespace orvane::faults {
namespace {

using testing::ReadAll;
using testing::TempDir;

CommandResult Run(Command command, CommandContext& context) {
  switch (command) {
    case Command::Detect:
      return RunDetect(context);
    case Command::ReadRom:
    case Command::ReadSram:
    case Command::ReadRomVote:
      return RunDump(context);
    case Command::WriteRomAutoErase:
    case Command::WriteRom:
    case Command::WriteSram:
      return RunProgram(context);
    case Command::EraseRom:
    case Command::EraseSram:
      return RunErase(context);
    case Command::VerifyRom:
    case Command::VerifySram:
    case Command::VerifyRomVote:
      return RunVerify(context);
    case Command::WriteRomVerify:
    case Command::WriteSramVerify: {
      const CommandResult written = RunProgram(context);
      return written == CommandResult::Done ? RunVerifyWritten(context) : written;
    }
  }
  return CommandResult::Failed;
}

Outcome RunInProcess(const FaultCase& c) {
  EmulatedCase run(c);
  testing::RecordingConsole console;
  CommandContext context{run.link, console, run.clock};
  context.backup_folder = run.backup_folder;
  console.operation_type = OnSram(c.command) ? Memory::Sram : Memory::Rom;
  console.dump_size_text = IsRead(c.command) && !OnSram(c.command) ? "16384" : "8192";
  console.read_twice = Votes(c.command);
  console.auto_erase = c.command != Command::WriteRom;
  console.save_path = run.save_path;
  console.open_path = run.open_path;

  Outcome o;
  run.RecordBefore(o);
  const CommandResult result = Run(c.command, context);
  o.exit_status = result == CommandResult::Done ? 0 : result == CommandResult::Doubtful ? 3 : 1;
  // A write that verifies is two commands when the write was done.
  const bool verified = VerifiesAfter(c.command) && HasLineStarting(console.log, "Verify file: ");
  o.ended_idle =
      !console.busy && console.events.back() == "idle" &&
      std::count(console.events.begin(), console.events.end(), "busy") == (verified ? 2 : 1);
  o.log = console.log;
  o.title_shown = !console.titles.empty();
  run.RecordAfter(o);

  run.Replug();
  console.log.clear();
  o.next_command_works = RunDetect(context) == CommandResult::Done &&
                         console.log == std::vector<std::string>{"Orvane is present!", ""};
  return o;
}

struct Process {
  int status = -1;
  bool exited = false;
  std::string out;
};

// Runs orvane-cli with `args`, stdout kept, stderr to a file beside it.
Process RunCli(const std::vector<std::string>& args, const std::filesystem::path& dir) {
  std::vector<std::string> full{ORVANE_CLI_PATH};
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : full)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string out_path = (dir / "stdout").string();
  const std::string err_path = (dir / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  Process p;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return p;
  int status = 0;
  waitpid(pid, &status, 0);
  p.exited = WIFEXITED(status);
  p.status = p.exited ? WEXITSTATUS(status) : -1;
  std::ifstream in(out_path);
  p.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return p;
}

Outcome RunThroughCli(const FaultCase& c) {
  TempDir dir;
  const auto cart = dir / "cart";
  std::string file;
  {
    Cartridge created(cart);  // the demo ROM in rom.bin
    created.WriteSram(0, SramBefore());
    file = WriteCaseFile(c, dir.path(), created.rom(), created.sram());
  }
  const auto dump = dir / "dump.bin";

  std::vector<std::string> args{"--emulate", cart.string(), "--virtual-clock"};
  if (c.fault != MissingFile)
    args.insert(args.end(), {"--fault", c.fault});
  switch (c.command) {
    case Command::Detect:
      args.push_back("detect");
      break;
    case Command::ReadRom:
      args.insert(args.end(), {"read", "--size", "16384", "-o", dump.string()});
      break;
    case Command::ReadSram:
      args.insert(args.end(), {"read", "--sram", "--size", "8192", "-o", dump.string()});
      break;
    case Command::WriteRomAutoErase:
      args.insert(args.end(), {"write", file});
      break;
    case Command::WriteRom:
      args.insert(args.end(), {"write", "--no-auto-erase", file});
      break;
    case Command::WriteSram:
      args.insert(args.end(), {"write", "--sram", file});
      break;
    case Command::EraseRom:
      args.push_back("erase");
      break;
    case Command::EraseSram:
      args.insert(args.end(), {"erase", "--sram"});
      break;
    case Command::VerifyRom:
      args.insert(args.end(), {"verify", file});
      break;
    case Command::VerifySram:
      args.insert(args.end(), {"verify", "--sram", file});
      break;
    case Command::WriteRomVerify:
      args.insert(args.end(), {"write", "--verify", file});
      break;
    case Command::WriteSramVerify:
      args.insert(args.end(), {"write", "--sram", "--verify", file});
      break;
    case Command::ReadRomVote:
      args.insert(args.end(), {"read", "--vote", "--size", "16384", "-o", dump.string()});
      break;
    case Command::VerifyRomVote:
      args.insert(args.end(), {"verify", "--vote", file});
      break;
  }

  Outcome o;
  o.rom_before = ReadAll(cart / "rom.bin");
  o.sram_before = ReadAll(cart / "sram.bin");
  // The backups go to this case's own data folder, which the child takes from its environment.
  const auto data = dir / "data";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  const Process p = RunCli(args, dir.path());
  o.exit_status = p.status;
  o.ended_idle = p.exited;  // the terminal's idle state: the process ends by itself
  std::istringstream lines(p.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("ROM name: ", 0) == 0) {
      o.title_shown = true;
    } else {
      o.log.push_back(line);
    }
  }
  o.rom_after = ReadAll(cart / "rom.bin");
  o.sram_after = ReadAll(cart / "sram.bin");
  RecordDump(dump, o);
  RecordBackups(data / "orvane" / "backups", o);
  const Process next =
      RunCli({"--emulate", cart.string(), "--virtual-clock", "detect"}, dir.path());
  o.next_command_works = next.exited && next.status == 0;
  return o;
}

}  // namespace

namespace {

class FaultMatrix : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultMatrix, HeldInProcess) {
  ExpectHeld(GetParam(), RunInProcess(GetParam()));
}

TEST_P(FaultMatrix, HeldThroughTheCli) {
  ExpectHeld(GetParam(), RunThroughCli(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultMatrix, ::testing::ValuesIn(AllFaultCases()),
                         [](const auto& param_info) { return CaseName(param_info.param); });

}  // namespace
}  // namespace orvane::faults

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  orvane::faults::InstallMatrixPrinter();
  return RUN_ALL_TESTS();
}

#include "tests/capture/CaptureSupport.h"

#include "capture/CapturingTransport.h"

namespace orvane::testing {

CommandRun RunCommand(const CommandCase& c, Transport& transport, Clock& clock,
                      const TempDir& dir) {
  ProgrammerLink link(std::make_unique<Borrowed>(transport));
  RecordingConsole console;
  console.operation_type = c.memory;
  console.dump_size_text = c.size;
  console.save_path = (dir / "dump.bin").string();
  if (c.with_file)
    console.open_path = (dir / "image.bin").string();
  CommandContext context{link, console, clock};
  context.backup_folder = dir / "backups";  // never the user's
  CommandRun run;
  run.result = c.command(context);
  run.log = console.log;
  return run;
}

CapturedRun RunCaptured(const CommandCase& c, const TempDir& dir, const std::string& faults) {
  WriteAll(dir / "image.bin", Pattern(c.memory == Memory::Sram ? 4096 : 6000, 5));
  VirtualClock clock;
  FaultPlan plan;
  for (std::size_t from = 0; from < faults.size();) {
    const std::size_t comma = std::min(faults.find(',', from), faults.size());
    EXPECT_TRUE(plan.Add(faults.substr(from, comma - from))) << faults;
    from = comma + 1;
  }
  EmulatorTransport emulator(std::make_shared<Cartridge>(), clock, plan);
  const std::string path = (dir / "run.pcapng").string();
  CaptureStart capture = StartCapture(std::make_unique<Borrowed>(emulator), path, clock, nullptr);
  CapturedRun result;
  result.run = RunCommand(c, *capture.transport, clock, dir);
  capture.transport.reset();
  result.capture = ExchangesFromCapture(ReadAll(path));
  return result;
}

}  // namespace orvane::testing

#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capture/Exchanges.h"
#include "commands/Commands.h"
#include "emulator/EmulatorTransport.h"
#include "tests/support/Fixture.h"

namespace orvane::testing {

using Command = CommandResult (*)(CommandContext&);

// A command as a user starts it: which one, on which memory, with which size and file.
struct CommandCase {
  const char* name;
  Command command;
  Memory memory = Memory::Rom;
  const char* size = "8192";
  bool with_file = false;  // Write and Verify open `image.bin`
};

struct CommandRun {
  CommandResult result = CommandResult::Failed;
  std::vector<std::string> log;
};

// Runs a command over `transport` on `clock`, the files it uses in `dir`.
CommandRun RunCommand(const CommandCase& c, Transport& transport, Clock& clock, const TempDir& dir);

// A transport that forwards to one the test keeps, so a capture can wrap it.
class Borrowed final : public Transport {
 public:
  explicit Borrowed(Transport& inner) : inner_(inner) {}
  OpenResult Open() override { return inner_.Open(); }
  TransferResult Write(std::span<const std::uint8_t> bytes) override { return inner_.Write(bytes); }
  TransferResult Read(std::span<std::uint8_t> bytes) override { return inner_.Read(bytes); }

 private:
  Transport& inner_;
};

// The command run against the emulated programmer (with `faults`) while captured into
// `capture`; its run, and the capture's exchanges.
struct CapturedRun {
  CommandRun run;
  CaptureExchanges capture;
};
// `faults`: in --fault form, several apart by commas.
CapturedRun RunCaptured(const CommandCase& c, const TempDir& dir, const std::string& faults = {});

}  // namespace orvane::testing

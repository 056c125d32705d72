#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "commands/Commands.h"
#include "emulator/EmulatorTransport.h"
#include "platform/Clock.h"
#include "tests/support/RecordingConsole.h"

namespace orvane::testing {

// A temporary folder removed with the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A file for a test to write through a FILE* and read back, in a folder of its own. Not
// std::tmpfile: Windows' C run-time makes that file in the root of the drive under a name
// made from the process id, which test processes running side by side under Wine may share.
class ScratchFile {
 public:
  ScratchFile();
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  std::FILE* file() const { return file_; }
  // Everything written so far.
  std::string text() const;

 private:
  TempDir dir_;
  std::FILE* file_;
};

// The commands against the emulated programmer on a virtual clock, with a recording console.
struct EmulatorFixture {
  explicit EmulatorFixture(FaultPlan faults = {});

  VirtualClock clock;
  std::shared_ptr<Cartridge> cartridge = std::make_shared<Cartridge>();
  EmulatorTransport* transport;  // owned by link
  ProgrammerLink link;
  RecordingConsole console;
  TempDir backups;  // the context's backup folder: a test never writes into the user's
  CommandContext context{link, console, clock, {}, {}, backups.path() / "backups"};
};

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path);
void WriteAll(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed);
// The fault plan of `specs`, each of which must be a fault word the plan takes.
FaultPlan PlanOf(const std::vector<std::string>& specs);
// What the ROM holds after an erase and a write of `file`: the file from address 0 again and
// again, each copy on a block boundary, 0xFF in the rest of a copy's last block.
std::vector<std::uint8_t> RomImageOf(const std::vector<std::uint8_t>& file);

// Whether this user can open `path` for writing (root can, even when it is read-only).
bool OpensForWriting(const std::filesystem::path& path);

}  // namespace orvane::testing

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "emulator/EmulatorTransport.h"
#include "link/ProgrammerLink.h"
#include "platform/Clock.h"

namespace orvane::bench {

class UsbTimingTransport;

// The emulated programmer on the virtual clock with an in-memory cartridge, optionally behind
// the full-speed USB timing model.
struct Rig {
  explicit Rig(bool usb_timing = false);
  VirtualClock clock;
  std::shared_ptr<Cartridge> cartridge;
  UsbTimingTransport* usb = nullptr;  // owned by link, when timed
  std::unique_ptr<ProgrammerLink> link;
};

// The front end a command reports to: none, or the terminal writing to /dev/null.
enum class Front { Null, Terminal };

// Each runs once and returns its wall time in seconds.
// The commands: RunDump of `bytes` from the ROM into `out` (each block read twice when
// `voted`; `queue_depth` block reads kept submitted ahead), RunProgram of the ROM from `image`
// without Auto Erase.
double CoreDump(Rig& rig, Front front, std::int64_t bytes, const std::string& out,
                bool voted = false, int queue_depth = 1);
double CoreWrite(Rig& rig, Front front, const std::string& image);
// A dump of `bytes` that a cut left holding `kept` of them in `out`, resumed (read --resume).
double CoreResumeDump(Rig& rig, std::int64_t bytes, std::int64_t kept, const std::string& out);
// The floor: the same transfers and file work through the same transport, no command logic.
double FloorDump(Rig& rig, std::int64_t bytes, const std::string& out);
double FloorWrite(Rig& rig, const std::string& image);

// Runs one case by name ("core-dump", "voted-dump", "floor-write", "terminal-dump", …) with `arg`
// (a byte count for dumps, an image path for writes); false for an unknown name.
bool RunNamedCase(const std::string& name, const std::string& arg, const std::string& out);

}  // namespace orvane::bench

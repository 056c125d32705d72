#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>

#include "emulator/EmulatedProgrammer.h"

namespace orvane {

// The function's two bulk endpoints as the server moves bytes on them (FunctionFS's ep files,
// or a test's stand-in). Each call is one transfer and blocks until it completes.
class FunctionEndpoints {
 public:
  virtual ~FunctionEndpoints() = default;
  // One OUT transfer of at most out.size() bytes: the bytes that came, or -1 when the endpoint
  // failed (the host went away, the function was disabled).
  virtual long ReadOut(std::span<std::uint8_t> out) = 0;
  // One IN transfer of exactly these bytes (none: a zero-length packet); false when it failed.
  virtual bool WriteIn(std::span<const std::uint8_t> bytes) = 0;
  // Stalls the OUT endpoint: how the device says it could not take a command.
  virtual void HaltOut() = 0;
};

// Why serving ended.
enum class ServeEnd {
  Unplugged,       // the fault plan took the programmer off the bus
  Silent,          // the fault plan made it stop answering
  EndpointFailed,  // the host went away or deconfigured the function
};

// Serves the programmer's exchanges on the endpoints: each OUT transfer goes to the emulated
// programmer, and what it answers goes back on IN. A transfer is taken from the host only while
// the programmer answers, so a silent programmer leaves the host's transfer waiting, as a device
// that NAKs does, and one that is gone never sees it.
class GadgetServer {
 public:
  // A change the cartridge's folder cannot keep is told on `log`, and the command stalled.
  GadgetServer(EmulatedProgrammer& programmer, FunctionEndpoints& endpoints, std::ostream& log)
      : programmer_(programmer), endpoints_(endpoints), log_(log) {}

  ServeEnd Serve();

 private:
  // The end that the fault plan has reached, if any.
  bool Stopped(ServeEnd& end) const;
  bool SendAnswers(ServeEnd& end);

  EmulatedProgrammer& programmer_;
  FunctionEndpoints& endpoints_;
  std::ostream& log_;
};

}  // namespace orvane

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "emulator/Cartridge.h"
#include "emulator/FaultPlan.h"
#include "emulator/ProgrammerModel.h"
#include "platform/Clock.h"

namespace orvane {

// The programmer as the host meets it on its two channels: the model behind the faults of a
// plan. The in-process transport and the USB harness both reach it through here, so a fault
// shows the same way on either.
class EmulatedProgrammer {
 public:
  enum class Wire {
    Moved,   // the bytes moved (possibly none, on a read with nothing waiting)
    Gone,    // unplugged
    Silent,  // no answer: the transfer never completes
    Failed,  // the cartridge's folder could not keep a change: detail says why
  };
  struct Transfer {
    Wire wire = Wire::Moved;
    std::size_t bytes = 0;
    std::string detail;
  };

  EmulatedProgrammer(Cartridge& cartridge, const Clock& clock, FaultPlan faults,
                     std::chrono::milliseconds erase_time = ProgrammerModel::DefaultEraseTime);

  // Bytes the host writes; all are taken when they move at all.
  Transfer TakeFromHost(std::span<const std::uint8_t> bytes);
  // Fills `out` with up to its size of the waiting answer bytes.
  Transfer GiveToHost(std::span<std::uint8_t> out);

  // Not while unplugged; a programmer plugged back in starts afresh, as after power-up.
  bool present();
  // Whether it stopped answering: a transfer offered now would never complete.
  bool silent() const { return faults_.silent(); }
  const FaultPlan& faults() const { return faults_.plan(); }
  ProgrammerModel& model() { return model_; }

 private:
  const Clock& clock_;
  FaultState faults_;
  ProgrammerModel model_;
  std::optional<std::chrono::milliseconds> away_until_;  // replugged: back at this time
};

}  // namespace orvane

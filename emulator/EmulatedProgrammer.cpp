#include "emulator/EmulatedProgrammer.h"

#include <stdexcept>

namespace orvane {

EmulatedProgrammer::EmulatedProgrammer(Cartridge& cartridge, const Clock& clock, FaultPlan faults,
                                       std::chrono::milliseconds erase_time)
    : faults_(std::move(faults)), model_(cartridge, clock, erase_time) {
  model_.corrupt_echo = faults_.plan().echo_corrupt;
  model_.erase_never_ends = faults_.plan().erase_stuck;
  model_.loose_rom_bytes = faults_.plan().loose_at;
}

EmulatedProgrammer::Transfer EmulatedProgrammer::TakeFromHost(std::span<const std::uint8_t> bytes) {
  if (faults_.unplugged())
    return {Wire::Gone, 0, {}};
  if (faults_.silent())
    return {Wire::Silent, 0, {}};
  if (bytes.size() == BlockSize)
    model_.next_write_keeps = faults_.BeforeBlockWrite();
  try {
    model_.Receive(bytes);
  } catch (const std::runtime_error& error) {
    return {Wire::Failed, 0, error.what()};
  }
  return {Wire::Moved, bytes.size(), {}};
}

EmulatedProgrammer::Transfer EmulatedProgrammer::GiveToHost(std::span<std::uint8_t> out) {
  if (faults_.unplugged())
    return {Wire::Gone, 0, {}};
  if (faults_.silent())
    return {Wire::Silent, 0, {}};
  std::size_t got = model_.Transmit(out);
  if (got == out.size() && out.size() == BlockSize)
    got = faults_.AfterBlockRead(out);
  return {Wire::Moved, got, {}};
}

}  // namespace orvane

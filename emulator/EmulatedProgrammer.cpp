#include "emulator/EmulatedProgrammer.h"

#include <stdexcept>

namespace orvane {

EmulatedProgrammer::EmulatedProgrammer(Cartridge& cartridge, const Clock& clock, FaultPlan faults,
                                       std::chrono::milliseconds erase_time)
    : clock_(clock), faults_(std::move(faults)), model_(cartridge, clock, erase_time) {
  model_.corrupt_echo = faults_.plan().echo_corrupt;
  model_.erase_never_ends = faults_.plan().erase_stuck;
  model_.loose_rom_bytes = faults_.plan().loose_at;
}

bool EmulatedProgrammer::present() {
  if (faults_.unplugged())
    return false;
  const auto now = clock_.Now();
  if (const auto away = faults_.TakeReplug())
    away_until_ = now + *away;
  if (!away_until_)
    return true;
  if (now < *away_until_)
    return false;
  away_until_.reset();
  model_.PowerUp();
  return true;
}

EmulatedProgrammer::Transfer EmulatedProgrammer::TakeFromHost(std::span<const std::uint8_t> bytes) {
  if (!present())
    return {Wire::Gone, 0, {}};
  if (faults_.silent())
    return {Wire::Silent, 0, {}};
  // A block that times out once still reaches the chip: it is its answer that is lost.
  const bool block = bytes.size() == BlockSize;
  const bool lost = block && faults_.times_out_once();
  if (block)
    model_.next_write_keeps = faults_.BeforeBlockWrite();
  try {
    model_.Receive(bytes);
  } catch (const std::runtime_error& error) {
    return {Wire::Failed, 0, error.what()};
  }
  if (lost)
    return {Wire::Silent, 0, {}};
  return {Wire::Moved, bytes.size(), {}};
}

EmulatedProgrammer::Transfer EmulatedProgrammer::GiveToHost(std::span<std::uint8_t> out) {
  if (!present())
    return {Wire::Gone, 0, {}};
  if (faults_.silent())
    return {Wire::Silent, 0, {}};
  const bool lost = out.size() == BlockSize && faults_.times_out_once();
  std::size_t got = model_.Transmit(out);
  if (got == out.size() && out.size() == BlockSize)
    got = faults_.AfterBlockRead(out);
  // The answer was sent and lost on the way.
  if (lost)
    return {Wire::Silent, 0, {}};
  return {Wire::Moved, got, {}};
}

}  // namespace orvane

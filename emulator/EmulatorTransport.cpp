#include "emulator/EmulatorTransport.h"

namespace orvane {

EmulatorTransport::EmulatorTransport(std::shared_ptr<Cartridge> cartridge, Clock& clock,
                                     FaultPlan faults, std::chrono::milliseconds erase_time)
    : cartridge_(std::move(cartridge)),
      clock_(clock),
      faults_(std::move(faults)),
      model_(*cartridge_, clock, erase_time) {
  model_.corrupt_echo = faults_.plan().echo_corrupt;
  model_.erase_never_ends = faults_.plan().erase_stuck;
}

OpenResult EmulatorTransport::Open() {
  ++opens_;
  read_open_ = !faults_.unplugged();
  write_open_ = read_open_ && !faults_.plan().one_channel;
  return {read_open_, write_open_, {}};
}

TransferResult EmulatorTransport::Fail(TransferStatus status) {
  // A device that does not answer costs the whole time limit, as on the wire.
  if (status == TransferStatus::Timeout)
    clock_.Sleep(TransferTimeLimit);
  return {status, 0, {}};
}

TransferResult EmulatorTransport::Write(std::span<const std::uint8_t> bytes) {
  if (!write_open_)
    return Fail(TransferStatus::NotOpen);
  if (faults_.unplugged())
    return Fail(TransferStatus::NoDevice);
  if (faults_.silent())
    return Fail(TransferStatus::Timeout);
  model_.Receive(bytes);
  if (bytes.size() == BlockSize)
    faults_.AfterBlockWrite();
  return {TransferStatus::Ok, bytes.size(), {}};
}

TransferResult EmulatorTransport::Read(std::span<std::uint8_t> bytes) {
  if (!read_open_)
    return Fail(TransferStatus::NotOpen);
  if (faults_.unplugged())
    return Fail(TransferStatus::NoDevice);
  if (faults_.silent())
    return Fail(TransferStatus::Timeout);
  std::size_t got = model_.Transmit(bytes);
  if (got == bytes.size() && bytes.size() == BlockSize)
    got = faults_.AfterBlockRead(bytes);
  if (got < bytes.size()) {
    // Whatever came is delivered; the rest never does.
    if (got == 0)
      clock_.Sleep(TransferTimeLimit);
    return {got == 0 ? TransferStatus::Timeout : TransferStatus::Ok, got, {}};
  }
  return {TransferStatus::Ok, got, {}};
}

}  // namespace orvane

#include "emulator/EmulatorTransport.h"

#include <optional>

namespace orvane {

EmulatorTransport::EmulatorTransport(std::shared_ptr<Cartridge> cartridge, Clock& clock,
                                     FaultPlan faults, std::chrono::milliseconds erase_time)
    : cartridge_(std::move(cartridge)),
      clock_(clock),
      programmer_(*cartridge_, clock, std::move(faults), erase_time) {}

OpenResult EmulatorTransport::Open() {
  ++opens_;
  read_open_ = programmer_.present();
  write_open_ = read_open_ && !programmer_.faults().one_channel;
  return {read_open_, write_open_, {}};
}

TransferResult EmulatorTransport::Fail(TransferStatus status, std::string detail) {
  // A device that does not answer costs the whole time limit, as on the wire.
  if (status == TransferStatus::Timeout)
    clock_.Sleep(TransferTimeLimit);
  return {status, 0, std::move(detail)};
}

namespace {
std::optional<TransferStatus> FailureOf(EmulatedProgrammer::Wire wire) {
  switch (wire) {
    case EmulatedProgrammer::Wire::Gone:
      return TransferStatus::NoDevice;
    case EmulatedProgrammer::Wire::Silent:
      return TransferStatus::Timeout;
    case EmulatedProgrammer::Wire::Failed:
      return TransferStatus::Failed;
    case EmulatedProgrammer::Wire::Moved:
      break;
  }
  return std::nullopt;
}
}  // namespace

TransferResult EmulatorTransport::Write(std::span<const std::uint8_t> bytes) {
  if (!write_open_)
    return Fail(TransferStatus::NotOpen);
  auto moved = programmer_.TakeFromHost(bytes);
  if (const auto failure = FailureOf(moved.wire))
    return Fail(*failure, std::move(moved.detail));
  return {TransferStatus::Ok, moved.bytes, {}};
}

TransferResult EmulatorTransport::Read(std::span<std::uint8_t> bytes) {
  if (!read_open_)
    return Fail(TransferStatus::NotOpen);
  auto moved = programmer_.GiveToHost(bytes);
  if (const auto failure = FailureOf(moved.wire))
    return Fail(*failure, std::move(moved.detail));
  // Whatever came is delivered; when nothing is waiting, nothing ever comes.
  if (moved.bytes == 0 && !bytes.empty())
    return Fail(TransferStatus::Timeout);
  return {TransferStatus::Ok, moved.bytes, {}};
}

namespace {

// A programmer another program has: never found, for the reason given.
class ProgrammerInUse final : public Transport {
 public:
  explicit ProgrammerInUse(std::string reason) : reason_(std::move(reason)) {}
  OpenResult Open() override { return {false, false, reason_}; }
  TransferResult Write(std::span<const std::uint8_t>) override {
    return {TransferStatus::NotOpen, 0, {}};
  }
  TransferResult Read(std::span<std::uint8_t>) override { return {TransferStatus::NotOpen, 0, {}}; }

 private:
  std::string reason_;
};

}  // namespace

std::unique_ptr<Transport> MakeFolderTransport(const std::filesystem::path& folder, Clock& clock,
                                               FaultPlan faults) {
  try {
    return std::make_unique<EmulatorTransport>(std::make_shared<Cartridge>(folder), clock,
                                               std::move(faults));
  } catch (const CartridgeInUse& in_use) {
    return std::make_unique<ProgrammerInUse>(in_use.what());
  }
}

}  // namespace orvane

#pragma once

#include <filesystem>
#include <memory>

#include "emulator/EmulatorTransport.h"
#include "link/Transport.h"
#include "platform/Clock.h"

namespace orvane {

// The emulated programmer with its cartridge in a folder, brought up at the first command, as a
// programmer is found only then: starting the window reads nothing. A folder that cannot hold
// the cartridge reads as a programmer that is not there, with the reason in the log.
class EmulatorOnFirstUse final : public Transport {
 public:
  EmulatorOnFirstUse(std::filesystem::path folder, Clock& clock)
      : folder_(std::move(folder)), clock_(clock) {}

  OpenResult Open() override;
  TransferResult Write(std::span<const std::uint8_t> bytes) override;
  TransferResult Read(std::span<std::uint8_t> bytes) override;

 private:
  std::filesystem::path folder_;
  Clock& clock_;
  std::unique_ptr<EmulatorTransport> emulator_;
};

// The window's programmer: the emulated one when ORVANE_EMULATOR names a cartridge folder, the
// system's otherwise; its transfers recorded in the file ORVANE_CAPTURE names, when it names one.
std::unique_ptr<Transport> MakeWindowTransport(Clock& clock);

// The window's clock: the system's, or a virtual one when the emulated programmer is used and
// ORVANE_VIRTUAL_CLOCK is 1, so that a test sees the 45-second erase wait pass at once.
std::unique_ptr<Clock> MakeWindowClock();

}  // namespace orvane

#include "app/EmulatorOnFirstUse.h"

#include <cstdlib>
#include <string_view>

#include "link/SystemTransport.h"

namespace orvane {

OpenResult EmulatorOnFirstUse::Open() {
  if (!emulator_) {
    try {
      emulator_ = std::make_unique<EmulatorTransport>(std::make_shared<Cartridge>(folder_), clock_);
    } catch (const std::exception& error) {
      return {false, false, error.what()};
    }
  }
  return emulator_->Open();
}

TransferResult EmulatorOnFirstUse::Write(std::span<const std::uint8_t> bytes) {
  if (!emulator_)
    return {TransferStatus::NotOpen, 0, {}};
  return emulator_->Write(bytes);
}

TransferResult EmulatorOnFirstUse::Read(std::span<std::uint8_t> bytes) {
  if (!emulator_)
    return {TransferStatus::NotOpen, 0, {}};
  return emulator_->Read(bytes);
}

std::unique_ptr<Transport> MakeWindowTransport(Clock& clock) {
#ifdef _WIN32
  // The folder's name as the system holds it, whatever the code page.
  const wchar_t* emulator_folder = _wgetenv(L"ORVANE_EMULATOR");
#else
  const char* emulator_folder = std::getenv("ORVANE_EMULATOR");
#endif
  if (emulator_folder && *emulator_folder)
    return std::make_unique<EmulatorOnFirstUse>(std::filesystem::path(emulator_folder), clock);
  return MakeSystemTransport();
}

std::unique_ptr<Clock> MakeWindowClock() {
  const char* emulator_folder = std::getenv("ORVANE_EMULATOR");
  const char* virtual_clock = std::getenv("ORVANE_VIRTUAL_CLOCK");
  return MakeProgramClock(emulator_folder && *emulator_folder && virtual_clock &&
                          std::string_view(virtual_clock) == "1");
}

}  // namespace orvane

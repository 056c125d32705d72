#include "app/EmulatorOnFirstUse.h"

#include <cstdlib>
#include <iostream>
#include <string_view>

#include "capture/CapturingTransport.h"
#include "link/SystemTransport.h"
#ifdef _WIN32
#include "platform/WideText.h"
#endif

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

namespace {

std::unique_ptr<Transport> ProgrammerTransport(Clock& clock) {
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

// ORVANE_CAPTURE's file name, in UTF-8.
std::string CapturePath() {
#ifdef _WIN32
  const wchar_t* path = _wgetenv(L"ORVANE_CAPTURE");
  return path ? Utf8FromWide(path) : std::string();
#else
  const char* path = std::getenv("ORVANE_CAPTURE");
  return path ? std::string(path) : std::string();
#endif
}

}  // namespace

std::unique_ptr<Transport> MakeWindowTransport(Clock& clock) {
  std::unique_ptr<Transport> transport = ProgrammerTransport(clock);
  const std::string path = CapturePath();
  if (path.empty())
    return transport;
  // A capture that cannot be made leaves the window working as without one.
  CaptureStart capture =
      StartCapture(std::move(transport), path, clock, [path](const std::string& error) {
        std::cerr << "orvane: ORVANE_CAPTURE: cannot write '" << path << "': " << error
                  << "; the capture ends here\n";
      });
  if (!capture.error.empty())
    std::cerr << "orvane: ORVANE_CAPTURE: cannot create '" << path << "': " << capture.error
              << "; no capture is made\n";
  return std::move(capture.transport);
}

std::unique_ptr<Clock> MakeWindowClock() {
  const char* emulator_folder = std::getenv("ORVANE_EMULATOR");
  const char* virtual_clock = std::getenv("ORVANE_VIRTUAL_CLOCK");
  return MakeProgramClock(emulator_folder && *emulator_folder && virtual_clock &&
                          std::string_view(virtual_clock) == "1");
}

}  // namespace orvane

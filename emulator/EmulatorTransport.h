#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "emulator/Cartridge.h"
#include "emulator/EmulatedProgrammer.h"
#include "link/Transport.h"
#include "platform/Clock.h"

namespace orvane {

// The emulated programmer reached in-process, with faults injected as the plan says.
class EmulatorTransport final : public Transport {
 public:
  EmulatorTransport(std::shared_ptr<Cartridge> cartridge, Clock& clock, FaultPlan faults = {},
                    std::chrono::milliseconds erase_time = ProgrammerModel::DefaultEraseTime);

  OpenResult Open() override;
  TransferResult Write(std::span<const std::uint8_t> bytes) override;
  TransferResult Read(std::span<std::uint8_t> bytes) override;
  // Commands reach the programmer when submitted; their answers wait in its read channel.
  std::unique_ptr<TransferQueue> StartQueue(std::size_t) override {
    return MakeWriteAheadQueue(*this);
  }

  ProgrammerModel& model() { return programmer_.model(); }
  Cartridge& cartridge() { return *cartridge_; }
  // For tests: how often Open ran, and which channels it left open.
  int opens() const { return opens_; }
  bool read_open() const { return read_open_; }
  bool write_open() const { return write_open_; }

 private:
  TransferResult Fail(TransferStatus status, std::string detail = {});

  std::shared_ptr<Cartridge> cartridge_;
  Clock& clock_;
  EmulatedProgrammer programmer_;
  bool read_open_ = false;
  bool write_open_ = false;
  int opens_ = 0;
};

// The emulated programmer on the cartridge kept in `folder`, the folder taken until the
// transport is gone. When another program has it: a programmer never found, for the reason a
// busy programmer gives. Throws std::runtime_error when the folder cannot hold a cartridge.
std::unique_ptr<Transport> MakeFolderTransport(const std::filesystem::path& folder, Clock& clock,
                                               FaultPlan faults = {});

}  // namespace orvane

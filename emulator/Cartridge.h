#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "emulator/CartridgeFolder.h"

namespace orvane {

// The cartridge's memories: NOR flash that programming can only clear bits of, and SRAM, and
// the ROM erase the flash is running. When kept in a folder every change is written through at
// once, so the folder always holds what the cartridge holds, whatever happens to the process.
class Cartridge {
 public:
  // A cartridge in memory only, holding the demo ROM and a zeroed SRAM.
  Cartridge();
  // The cartridge kept in `folder`, taken for as long as this object lives (see CartridgeFolder:
  // CartridgeInUse when another program has it, std::runtime_error when it cannot be used).
  explicit Cartridge(const std::filesystem::path& folder);

  std::span<const std::uint8_t> rom() const { return contents_.rom; }
  std::span<const std::uint8_t> sram() const { return contents_.sram; }

  // The changes below throw std::runtime_error naming the file and the system's reason when the
  // folder cannot keep them (read-only, disk full); the memory holds the change all the same.

  // Programs flash at `address` (wrapping at the ROM's size): each cell keeps only the bits
  // that are set both in it and in the data.
  void ProgramRom(std::uint32_t address, std::span<const std::uint8_t> data);
  // Erases the ROM at once, ending a running erase.
  void EraseRom();
  void WriteSram(std::uint32_t address, std::span<const std::uint8_t> data);
  void ClearSram();
  void ReadRom(std::uint32_t address, std::span<std::uint8_t> out) const;
  void ReadSram(std::uint32_t address, std::span<std::uint8_t> out) const;

  // The ROM erase running on the flash: when it started, in milliseconds since the Unix epoch.
  // In the folder it outlives the process, as the chip's erase outlives the program that
  // started it.
  std::optional<std::chrono::milliseconds> erase_started() const { return contents_.erase_started; }
  void StartErase(std::chrono::milliseconds start);
  // Drops a record that cannot be the flash's (the ROM stays as it is).
  void ForgetErase();

  // Replaces the whole ROM contents (tests and tools; not something the device can do).
  void LoadRom(std::span<const std::uint8_t> image);

  static std::vector<std::uint8_t> DemoRom();

 private:
  void Persist(BackingFile* file, std::span<const std::uint8_t> memory, std::size_t offset,
               std::size_t length);
  void KeepEraseStart(std::optional<std::chrono::milliseconds> start);
  BackingFile* rom_file() { return folder_ ? &folder_->rom_file() : nullptr; }
  BackingFile* sram_file() { return folder_ ? &folder_->sram_file() : nullptr; }

  CartridgeContents contents_;
  std::unique_ptr<CartridgeFolder> folder_;  // none in memory
};

}  // namespace orvane

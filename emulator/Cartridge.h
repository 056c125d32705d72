#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <vector>

namespace orvane {

// The cartridge's memories: NOR flash that programming can only clear bits of, and SRAM.
// When kept in a folder (rom.bin, sram.bin) every change is written through at once, so the
// folder always holds what the cartridge holds, whatever happens to the process.
class Cartridge {
 public:
  // A cartridge in memory only, holding the demo ROM and a zeroed SRAM.
  Cartridge();
  // The cartridge kept in `folder`; a missing folder or file is created with the demo contents.
  // Throws std::runtime_error when the folder cannot be used.
  explicit Cartridge(const std::filesystem::path& folder);

  std::span<const std::uint8_t> rom() const { return rom_; }
  std::span<const std::uint8_t> sram() const { return sram_; }

  // Programs flash at `address` (wrapping at the ROM's size): each cell keeps only the bits
  // that are set both in it and in the data.
  void ProgramRom(std::uint32_t address, std::span<const std::uint8_t> data);
  void EraseRom();
  void WriteSram(std::uint32_t address, std::span<const std::uint8_t> data);
  void ClearSram();
  void ReadRom(std::uint32_t address, std::span<std::uint8_t> out) const;
  void ReadSram(std::uint32_t address, std::span<std::uint8_t> out) const;

  // Replaces the whole ROM contents (tests and tools; not something the device can do).
  void LoadRom(std::span<const std::uint8_t> image);

  static std::vector<std::uint8_t> DemoRom();

 private:
  static void Persist(std::optional<std::fstream>& file, std::span<const std::uint8_t> memory,
                      std::size_t offset, std::size_t length);

  std::vector<std::uint8_t> rom_;
  std::vector<std::uint8_t> sram_;
  std::optional<std::fstream> rom_file_;
  std::optional<std::fstream> sram_file_;
};

}  // namespace orvane

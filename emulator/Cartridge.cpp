#include "emulator/Cartridge.h"

#include <algorithm>
#include <cstring>

#include "link/Codes.h"

namespace orvane {

namespace {

constexpr char kDemoTitle[] = "ORVANE DEMO CART    ";
static_assert(sizeof(kDemoTitle) - 1 == TitleLength);

}  // namespace

std::vector<std::uint8_t> Cartridge::DemoRom() {
  std::vector<std::uint8_t> rom(RomSize);
  // A recognisable, non-repeating pattern, so a dump shows at once whether blocks are in place.
  std::uint32_t state = 0x4F52564Eu;  // "ORVN"
  for (auto& byte : rom) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  std::memcpy(rom.data() + TitleAddress, kDemoTitle, TitleLength);
  return rom;
}

Cartridge::Cartridge() : contents_{DemoRom(), std::vector<std::uint8_t>(SramSize, 0), {}} {}

Cartridge::Cartridge(const std::filesystem::path& folder)
    : folder_(std::make_unique<CartridgeFolder>(folder, contents_)) {}

void Cartridge::Persist(BackingFile* file, std::span<const std::uint8_t> memory, std::size_t offset,
                        std::size_t length) {
  if (!file)
    return;
  offset %= memory.size();
  length = std::min(length, memory.size());
  // A range that wraps past the end is two writes.
  const std::size_t first = std::min(length, memory.size() - offset);
  file->Write(offset, memory.subspan(offset, first));
  if (first < length)
    file->Write(0, memory.first(length - first));
}

void Cartridge::KeepEraseStart(std::optional<std::chrono::milliseconds> start) {
  if (folder_)
    folder_->KeepEraseStart(start);
  contents_.erase_started = start;
}

void Cartridge::ProgramRom(std::uint32_t address, std::span<const std::uint8_t> data) {
  auto& rom = contents_.rom;
  for (std::size_t i = 0; i < data.size(); ++i)
    rom[(address + i) % rom.size()] &= data[i];
  Persist(rom_file(), rom, address, data.size());
}

void Cartridge::EraseRom() {
  std::fill(contents_.rom.begin(), contents_.rom.end(), 0xFF);
  Persist(rom_file(), contents_.rom, 0, contents_.rom.size());
  // Only once the folder holds the erased ROM: a record left behind erases it again, no harm.
  if (contents_.erase_started)
    KeepEraseStart(std::nullopt);
}

void Cartridge::StartErase(std::chrono::milliseconds start) {
  KeepEraseStart(start);
}

void Cartridge::ForgetErase() {
  KeepEraseStart(std::nullopt);
}

void Cartridge::WriteSram(std::uint32_t address, std::span<const std::uint8_t> data) {
  auto& sram = contents_.sram;
  for (std::size_t i = 0; i < data.size(); ++i)
    sram[(address + i) % sram.size()] = data[i];
  Persist(sram_file(), sram, address, data.size());
}

void Cartridge::ClearSram() {
  std::fill(contents_.sram.begin(), contents_.sram.end(), 0);
  Persist(sram_file(), contents_.sram, 0, contents_.sram.size());
}

void Cartridge::ReadRom(std::uint32_t address, std::span<std::uint8_t> out) const {
  const auto& rom = contents_.rom;
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = rom[(address + i) % rom.size()];
}

void Cartridge::ReadSram(std::uint32_t address, std::span<std::uint8_t> out) const {
  const auto& sram = contents_.sram;
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = sram[(address + i) % sram.size()];
}

void Cartridge::LoadRom(std::span<const std::uint8_t> image) {
  auto& rom = contents_.rom;
  std::fill(rom.begin(), rom.end(), 0xFF);
  std::copy_n(image.begin(), std::min(image.size(), rom.size()), rom.begin());
  Persist(rom_file(), rom, 0, rom.size());
}

}  // namespace orvane

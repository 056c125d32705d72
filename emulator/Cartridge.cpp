#include "emulator/Cartridge.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "link/Codes.h"

namespace orvane {

namespace {

constexpr char kDemoTitle[] = "ORVANE DEMO CART    ";
static_assert(sizeof(kDemoTitle) - 1 == TitleLength);

// Opens `path` for update, creating it with `initial` contents when missing or of the wrong
// size, and loads its contents into `memory`.
std::fstream OpenBacking(const std::filesystem::path& path, std::vector<std::uint8_t>& memory,
                         const std::vector<std::uint8_t>& initial, std::uint8_t blank) {
  std::error_code error;
  bool complete = false;
  if (std::filesystem::is_regular_file(path, error)) {
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(memory.data()), static_cast<std::streamsize>(memory.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    // A short file is completed as blank memory: erased flash or cleared SRAM.
    std::fill(memory.begin() + static_cast<std::ptrdiff_t>(got), memory.end(), blank);
    complete = got == memory.size();
  } else {
    memory = initial;
  }
  if (!complete) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(memory.data()),
              static_cast<std::streamsize>(memory.size()));
    if (!out)
      throw std::runtime_error("cannot write " + path.string());
  }
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!file)
    throw std::runtime_error("cannot open " + path.string());
  return file;
}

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

Cartridge::Cartridge() : rom_(DemoRom()), sram_(SramSize, 0) {}

Cartridge::Cartridge(const std::filesystem::path& folder) : rom_(RomSize), sram_(SramSize) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!std::filesystem::is_directory(folder)) {
    throw std::runtime_error("cannot use " + folder.string() + " for the emulated cartridge");
  }
  rom_file_ = OpenBacking(folder / "rom.bin", rom_, DemoRom(), 0xFF);
  sram_file_ = OpenBacking(folder / "sram.bin", sram_, std::vector<std::uint8_t>(SramSize, 0), 0);
}

void Cartridge::Persist(std::optional<std::fstream>& file, std::span<const std::uint8_t> memory,
                        std::size_t offset, std::size_t length) {
  if (!file)
    return;
  offset %= memory.size();
  length = std::min(length, memory.size());
  // A range that wraps past the end is two writes.
  const std::size_t first = std::min(length, memory.size() - offset);
  file->seekp(static_cast<std::streamoff>(offset));
  file->write(reinterpret_cast<const char*>(memory.data() + offset),
              static_cast<std::streamsize>(first));
  if (first < length) {
    file->seekp(0);
    file->write(reinterpret_cast<const char*>(memory.data()),
                static_cast<std::streamsize>(length - first));
  }
  file->flush();
}

void Cartridge::ProgramRom(std::uint32_t address, std::span<const std::uint8_t> data) {
  for (std::size_t i = 0; i < data.size(); ++i)
    rom_[(address + i) % rom_.size()] &= data[i];
  Persist(rom_file_, rom_, address, data.size());
}

void Cartridge::EraseRom() {
  std::fill(rom_.begin(), rom_.end(), 0xFF);
  Persist(rom_file_, rom_, 0, rom_.size());
}

void Cartridge::WriteSram(std::uint32_t address, std::span<const std::uint8_t> data) {
  for (std::size_t i = 0; i < data.size(); ++i)
    sram_[(address + i) % sram_.size()] = data[i];
  Persist(sram_file_, sram_, address, data.size());
}

void Cartridge::ClearSram() {
  std::fill(sram_.begin(), sram_.end(), 0);
  Persist(sram_file_, sram_, 0, sram_.size());
}

void Cartridge::ReadRom(std::uint32_t address, std::span<std::uint8_t> out) const {
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = rom_[(address + i) % rom_.size()];
}

void Cartridge::ReadSram(std::uint32_t address, std::span<std::uint8_t> out) const {
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = sram_[(address + i) % sram_.size()];
}

void Cartridge::LoadRom(std::span<const std::uint8_t> image) {
  std::fill(rom_.begin(), rom_.end(), 0xFF);
  std::copy_n(image.begin(), std::min(image.size(), rom_.size()), rom_.begin());
  Persist(rom_file_, rom_, 0, rom_.size());
}

}  // namespace orvane

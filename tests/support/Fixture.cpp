#include "tests/support/Fixture.h"

#include <stdexcept>

#include <fstream>
#include <random>

namespace orvane::testing {

TempDir::TempDir() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() /
          ("orvane-test-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

ScratchFile::ScratchFile() : file_(std::fopen((dir_ / "scratch").string().c_str(), "w+b")) {
  if (!file_)
    throw std::runtime_error("cannot make a scratch file in " + dir_.path().string());
}

ScratchFile::~ScratchFile() {
  std::fclose(file_);
}

std::string ScratchFile::text() const {
  std::fflush(file_);
  std::rewind(file_);
  std::string text;
  for (int c; (c = std::fgetc(file_)) != EOF;)
    text += static_cast<char>(c);
  return text;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

namespace {
std::unique_ptr<EmulatorTransport> MakeTransport(std::shared_ptr<Cartridge> cartridge, Clock& clock,
                                                 FaultPlan faults, EmulatorTransport*& raw) {
  auto transport =
      std::make_unique<EmulatorTransport>(std::move(cartridge), clock, std::move(faults));
  raw = transport.get();
  return transport;
}
}  // namespace

EmulatorFixture::EmulatorFixture(FaultPlan faults)
    : link(MakeTransport(cartridge, clock, std::move(faults), transport)) {}

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in)
    return {};
  // One read: byte-wise iteration over a whole cartridge image is slow in sanitized builds.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void WriteAll(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

FaultPlan PlanOf(const std::vector<std::string>& specs) {
  FaultPlan plan;
  for (const auto& spec : specs)
    EXPECT_TRUE(plan.Add(spec)) << spec;
  return plan;
}

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>((i * 131 + seed + (i >> 11)) & 0xFF);
  }
  return bytes;
}

// What the ROM holds after an erase and a write of `file`: the file from address 0 again and
// again, each copy on a block boundary, 0xFF in the rest of a copy's last block.
std::vector<std::uint8_t> RomImageOf(const std::vector<std::uint8_t>& file) {
  std::vector<std::uint8_t> rom(RomSize, 0xFF);
  const std::size_t stride = (file.size() + BlockSize - 1) / BlockSize * BlockSize;
  if (stride == 0)
    return rom;
  for (std::size_t copy = 0; copy < RomSize; copy += stride) {
    for (std::size_t i = 0; i < file.size() && copy + i < RomSize; ++i)
      rom[copy + i] = file[i];
  }
  return rom;
}

bool OpensForWriting(const std::filesystem::path& path) {
  // Opens for update, so nothing of the file is lost.
  return std::fstream(path, std::ios::in | std::ios::out | std::ios::binary).is_open();
}

}  // namespace orvane::testing

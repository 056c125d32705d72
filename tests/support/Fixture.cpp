#include "tests/support/Fixture.h"

#include <fstream>
#include <random>

namespace orvane::testing {

TempDir::TempDir() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() /
          ("orvane-test-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(path_);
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
  // One read of the whole file: byte-wise stream iterators take seconds for an 8 MiB image in
  // a Debug build with sanitizers.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in)
    return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

void WriteAll(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>((i * 131 + seed + (i >> 11)) & 0xFF);
  }
  return bytes;
}

}  // namespace orvane::testing

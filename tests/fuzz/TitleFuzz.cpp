// The cartridge title, read from a title block holding anything, and the names made of it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "commands/Commands.h"
#include "commands/NullConsole.h"
#include "commands/ProposedName.h"
#include "tests/support/NameChecks.h"

namespace {

using namespace orvane;

// A programmer whose every block read answers with the fuzzer's bytes.
class TitleBlockTransport final : public Transport {
 public:
  std::span<const std::uint8_t> block;
  OpenResult Open() override { return {true, true, {}}; }
  TransferResult Write(std::span<const std::uint8_t> bytes) override {
    return {TransferStatus::Ok, bytes.size(), {}};
  }
  TransferResult Read(std::span<std::uint8_t> bytes) override {
    std::fill(bytes.begin(), bytes.end(), 0x20);
    std::copy_n(block.begin(), std::min(block.size(), bytes.size()), bytes.begin());
    return {TransferStatus::Ok, bytes.size(), {}};
  }
};

void Require(bool holds) {
  if (!holds)
    std::abort();
}

void CheckNames(const std::string& title) {
  for (const Memory memory : {Memory::Rom, Memory::Sram}) {
    const std::string name = ProposedFileName(title, memory);
    Require(testing::IsSafeFileName(name));
    Require(name.find('\0') == std::string::npos);
  }
  Require(testing::IsPlainUtf8(DisplayTitle(title)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto* transport = new TitleBlockTransport;
  static auto* link = new ProgrammerLink(std::unique_ptr<Transport>(transport));
  static VirtualClock clock;
  transport->block = std::span(data, size);
  NullConsole console;
  CommandContext context{*link, console, clock};

  const std::string title = ReadCartridgeTitle(context);
  Require(title.size() <= TitleLength);
  if (size > 0 && data[0] == 0xFF) {
    Require(title == "Empty");
  } else if (!title.empty()) {
    Require(static_cast<unsigned char>(title.front()) > 0x20);
    Require(static_cast<unsigned char>(title.back()) > 0x20);
    // A title read from the cartridge never starts with a NUL: its name is never empty.
    Require(!ProposedFileName(title, Memory::Rom).empty());
  }
  CheckNames(title);
  // The names are made of any text, not only of titles read.
  CheckNames(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}

// The emulated programmer's command stream: any bytes written, any reads, time passing, and
// the fault plan's text form.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "emulator/EmulatorTransport.h"
#include "emulator/EraseRecord.h"
#include "emulator/ProgrammerModel.h"

namespace {

using namespace orvane;

void Require(bool holds) {
  if (!holds)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One cartridge for the whole run: building 8 MiB of flash per input would be all it did.
  static auto* cartridge = new Cartridge();
  std::size_t i = 0;
  auto next = [&]() -> std::uint8_t { return i < size ? data[i++] : 0; };

  // A fault plan from the text up to the first newline.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t line = std::min(text.find('\n'), std::size_t{40});
  FaultPlan plan;
  plan.Add(text.substr(0, line));
  // The same line as a cartridge folder's erase record: what parses prints back the same.
  if (const auto start = ParseEraseStart(text.substr(0, line))) {
    Require(start->count() >= 0);
    Require(ParseEraseStart(EraseStartText(*start)) == start);
  }
  i = std::min(size, line + 1);

  VirtualClock clock;
  ProgrammerModel model(*cartridge, clock, std::chrono::milliseconds(next() * 100));
  EmulatorTransport transport(std::shared_ptr<Cartridge>(cartridge, [](Cartridge*) {}), clock,
                              plan);
  transport.Open();
  std::vector<std::uint8_t> out(BlockSize + 1);
  while (i < size) {
    const std::uint8_t op = next();
    const std::size_t length = std::min<std::size_t>(next() * 9u, size - i);
    switch (op % 5) {
      case 0:  // bytes the host writes, straight to the model
        model.Receive(std::span(data + i, length));
        i += length;
        break;
      case 1: {  // the host reads
        const std::size_t want = std::min(length, out.size());
        const std::size_t waiting = model.pending();
        const std::size_t got = model.Transmit(std::span(out).first(want));
        Require(got == std::min(want, waiting));
        Require(model.pending() == waiting - got);
        break;
      }
      case 2:
        clock.Sleep(std::chrono::milliseconds(length * 1000));
        break;
      case 3: {  // through the transport, with its faults
        const TransferResult result = transport.Write(std::span(data + i, length));
        Require(result.transferred <= length);
        i += length;
        break;
      }
      default: {
        const std::size_t want = std::min(length, out.size());
        const TransferResult result = transport.Read(std::span(out).first(want));
        Require(result.transferred <= want);
        break;
      }
    }
  }
  return 0;
}

// A capture from anywhere: parsed, then replayed to a read and a write as a command makes them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "capture/Exchanges.h"
#include "capture/ReplayTransport.h"

namespace {

void Require(bool holds) {
  if (!holds)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane;
  const std::span<const std::uint8_t> file(data, size);
  CaptureExchanges capture = ExchangesFromCapture(file);
  Require(capture.error.empty() || capture.exchanges.empty());
  std::size_t kept = 0;
  for (const Exchange& exchange : capture.exchanges) {
    Require(exchange.transferred <= exchange.length);
    if (exchange.read)
      Require(exchange.data.size() <= exchange.transferred);
    kept += exchange.data.size();
  }
  // Nothing is made up: every byte kept came from the file.
  Require(kept <= size);

  const std::size_t count = capture.exchanges.size();
  ReplayTransport replay(std::move(capture.exchanges));
  Require(replay.Open().ok() == (count > 0));
  // One transfer more than the capture holds (up to a bound): the replay must have parted.
  const std::uint8_t code = 0x1A;
  std::uint8_t block[2048];
  const std::size_t transfers = std::min<std::size_t>(count + 1, 64);
  for (std::size_t i = 0; i < transfers; ++i) {
    const TransferResult result =
        i % 2 == 0 ? replay.Write(std::span(&code, 1)) : replay.Read(block);
    Require(result.transferred <= (i % 2 == 0 ? 1u : sizeof block));
  }
  Require(replay.replayed() <= transfers);
  if (transfers == count + 1)
    Require(replay.difference().has_value());
  return 0;
}

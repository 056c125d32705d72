#include "bench/UsbTimingTransport.h"

namespace orvane::bench {

using std::chrono::steady_clock;

UsbTimingTransport::Duration UsbTimingTransport::TransferTime(std::size_t bytes) {
  const std::size_t packets = std::max<std::size_t>(1, (bytes + PacketBytes - 1) / PacketBytes);
  const std::size_t frames = (packets + PacketsPerFrame - 1) / PacketsPerFrame;
  return Frame * static_cast<long>(frames);
}

void UsbTimingTransport::Occupy(steady_clock::time_point start, std::size_t bytes) {
  const Duration time = TransferTime(bytes);
  modelled_ += time;
  // Spin: a sleep wakes late by tens to hundreds of microseconds on a busy machine, and each
  // late wake would be charged to the command. A transfer lasts only a frame or two.
  while (steady_clock::now() < start + time) {
  }
}

TransferResult UsbTimingTransport::Write(std::span<const std::uint8_t> bytes) {
  const auto start = steady_clock::now();
  const TransferResult result = inner_->Write(bytes);
  Occupy(start, bytes.size());
  return result;
}

TransferResult UsbTimingTransport::Read(std::span<std::uint8_t> bytes) {
  const auto start = steady_clock::now();
  const TransferResult result = inner_->Read(bytes);
  Occupy(start, bytes.size());
  return result;
}

}  // namespace orvane::bench

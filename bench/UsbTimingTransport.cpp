#include "bench/UsbTimingTransport.h"

#include <deque>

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

namespace {
std::size_t PacketsOf(std::size_t bytes) {
  return std::max<std::size_t>(
      1, (bytes + UsbTimingTransport::PacketBytes - 1) / UsbTimingTransport::PacketBytes);
}
}  // namespace

UsbTimingTransport::TimePoint UsbTimingTransport::Book(std::size_t bytes, std::size_t turnaround) {
  const auto now = steady_clock::now();
  std::size_t packets = PacketsOf(bytes);
  if (bus_free_ > now) {
    // The bus still carries the exchanges before: this transfer follows them in their last
    // frame, as far as it has room, and takes whole frames for the rest.
    packets += turnaround;
    if (packets <= spare_packets_) {
      spare_packets_ -= packets;
      return bus_free_;
    }
    packets -= spare_packets_;
    const std::size_t frames = (packets + PacketsPerFrame - 1) / PacketsPerFrame;
    const Duration time = Frame * static_cast<long>(frames);
    modelled_ += time;
    bus_free_ += time;
    spare_packets_ = PacketsPerFrame * frames - packets;
    return bus_free_;
  }
  const Duration time = TransferTime(bytes);
  modelled_ += time;
  bus_free_ = now + time;
  spare_packets_ = PacketsPerFrame * static_cast<std::size_t>(time / Frame) - packets;
  return bus_free_;
}

// The inner transport's own queue moves the bytes; this one books the bus and holds each Reap
// until the bus has carried its exchange.
class UsbTimingTransport::TimedQueue final : public TransferQueue {
 public:
  TimedQueue(UsbTimingTransport& owner, std::unique_ptr<TransferQueue> inner)
      : owner_(owner), inner_(std::move(inner)) {}
  ~TimedQueue() override { Drain(); }

  void Submit(std::span<const std::uint8_t> command, std::span<std::uint8_t> answer) override {
    owner_.Book(command.size(), 0);
    ends_.push_back(owner_.Book(answer.size(), AnswerTurnaroundPackets));
    inner_->Submit(command, answer);
  }
  ExchangeResult Reap() override {
    const ExchangeResult result = inner_->Reap();
    const TimePoint end = ends_.front();
    ends_.pop_front();
    while (steady_clock::now() < end) {
    }
    return result;
  }
  void Drain() override {
    inner_->Drain();
    ends_.clear();
  }
  std::size_t pending() const override { return inner_->pending(); }

 private:
  UsbTimingTransport& owner_;
  std::unique_ptr<TransferQueue> inner_;
  std::deque<TimePoint> ends_;
};

std::unique_ptr<TransferQueue> UsbTimingTransport::StartQueue(std::size_t depth) {
  auto inner = inner_->StartQueue(depth);
  if (!inner)
    inner = MakeSequentialQueue(*inner_);
  return std::make_unique<TimedQueue>(*this, std::move(inner));
}

}  // namespace orvane::bench

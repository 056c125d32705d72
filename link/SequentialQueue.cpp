#include <deque>

#include "link/Transport.h"

namespace orvane {

namespace {

// The queues that run the transport's own Write and Read, in submission order.
class PlainQueue : public TransferQueue {
 public:
  explicit PlainQueue(Transport& transport) : transport_(transport) {}

  ExchangeResult Reap() override {
    Exchange exchange = std::move(pending_.front());
    pending_.pop_front();
    if (!exchange.command_result)
      exchange.command_result = transport_.Write(exchange.command);
    ExchangeResult result{*exchange.command_result, {}};
    if (result.command.status == TransferStatus::Ok &&
        result.command.transferred == exchange.command.size()) {
      result.answer = transport_.Read(exchange.answer);
    } else {
      result.answer = {result.command.status, 0, {}};
    }
    return result;
  }
  void Drain() override { pending_.clear(); }
  std::size_t pending() const override { return pending_.size(); }

 protected:
  struct Exchange {
    std::span<const std::uint8_t> command;
    std::span<std::uint8_t> answer;
    std::optional<TransferResult> command_result;  // once written
  };
  Transport& transport_;
  std::deque<Exchange> pending_;
};

// Nothing moves before Reap: each exchange is written and read there, as the plain calls would.
class SequentialQueue final : public PlainQueue {
 public:
  using PlainQueue::PlainQueue;
  void Submit(std::span<const std::uint8_t> command, std::span<std::uint8_t> answer) override {
    pending_.push_back({command, answer, std::nullopt});
  }
};

// The command goes out at Submit, its answer is read at Reap.
class WriteAheadQueue final : public PlainQueue {
 public:
  using PlainQueue::PlainQueue;
  void Submit(std::span<const std::uint8_t> command, std::span<std::uint8_t> answer) override {
    pending_.push_back({command, answer, transport_.Write(command)});
  }
};

}  // namespace

std::unique_ptr<TransferQueue> MakeSequentialQueue(Transport& transport) {
  return std::make_unique<SequentialQueue>(transport);
}

std::unique_ptr<TransferQueue> MakeWriteAheadQueue(Transport& transport) {
  return std::make_unique<WriteAheadQueue>(transport);
}

}  // namespace orvane

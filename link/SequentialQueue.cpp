#include <deque>

#include "link/Transport.h"

namespace orvane {

namespace {

// Nothing moves before Reap: each exchange is written and read there, as the plain calls would.
class SequentialQueue final : public TransferQueue {
 public:
  explicit SequentialQueue(Transport& transport) : transport_(transport) {}

  void Submit(std::span<const std::uint8_t> command, std::span<std::uint8_t> answer) override {
    pending_.push_back({command, answer});
  }
  ExchangeResult Reap() override {
    const Exchange exchange = pending_.front();
    pending_.pop_front();
    ExchangeResult result;
    result.command = transport_.Write(exchange.command);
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

 private:
  struct Exchange {
    std::span<const std::uint8_t> command;
    std::span<std::uint8_t> answer;
  };
  Transport& transport_;
  std::deque<Exchange> pending_;
};

}  // namespace

std::unique_ptr<TransferQueue> MakeSequentialQueue(Transport& transport) {
  return std::make_unique<SequentialQueue>(transport);
}

}  // namespace orvane

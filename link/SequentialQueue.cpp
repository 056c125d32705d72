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

// Another queue's exchanges, each failed transfer looked at again as the blocking calls are.
class RemovalCheckedQueue final : public TransferQueue {
 public:
  RemovalCheckedQueue(std::unique_ptr<TransferQueue> inner, std::function<bool()> listed,
                      std::chrono::milliseconds notice)
      : inner_(std::move(inner)), listed_(std::move(listed)), notice_(notice) {}
  void Submit(std::span<const std::uint8_t> command, std::span<std::uint8_t> answer) override {
    inner_->Submit(command, answer);
  }
  ExchangeResult Reap() override {
    ExchangeResult result = inner_->Reap();
    result.command = CheckedForRemoval(result.command, listed_, notice_);
    // The answer of a command that failed carries the command's status.
    result.answer = result.command.status == TransferStatus::Ok
                        ? CheckedForRemoval(result.answer, listed_, notice_)
                        : TransferResult{result.command.status, 0, {}};
    return result;
  }
  void Drain() override { inner_->Drain(); }
  std::size_t pending() const override { return inner_->pending(); }

 private:
  std::unique_ptr<TransferQueue> inner_;
  std::function<bool()> listed_;
  std::chrono::milliseconds notice_;
};

}  // namespace

std::unique_ptr<TransferQueue> WithRemovalCheck(std::unique_ptr<TransferQueue> queue,
                                                std::function<bool()> listed,
                                                std::chrono::milliseconds notice) {
  if (!queue)
    return nullptr;
  return std::make_unique<RemovalCheckedQueue>(std::move(queue), std::move(listed), notice);
}

std::unique_ptr<TransferQueue> MakeSequentialQueue(Transport& transport) {
  return std::make_unique<SequentialQueue>(transport);
}

std::unique_ptr<TransferQueue> MakeWriteAheadQueue(Transport& transport) {
  return std::make_unique<WriteAheadQueue>(transport);
}

}  // namespace orvane

#pragma once

#include <algorithm>
#include <deque>
#include <functional>

#include "tests/support/HookedTransport.h"

namespace orvane::testing {

// The hooked programmer with a queue that counts its exchanges while they are pending, and
// whose answers a test may change on their way back.
class CountingQueueTransport final : public HookedTransport {
 public:
  using HookedTransport::HookedTransport;

  std::unique_ptr<TransferQueue> StartQueue(std::size_t depth) override {
    ++queues;
    deepest_asked = std::max(deepest_asked, depth);
    return std::make_unique<Counted>(*this);
  }

  int queues = 0;                 // queues started
  std::size_t deepest_asked = 0;  // the largest depth a queue was started with
  int pending = 0;                // exchanges submitted and neither reaped nor drained
  int most_pending = 0;
  // Sees (and may change) every answer a queue hands back.
  std::function<void(std::span<std::uint8_t>)> on_queued_answer;

 private:
  class Counted final : public TransferQueue {
   public:
    explicit Counted(CountingQueueTransport& owner)
        : owner_(owner), inner_(MakeWriteAheadQueue(owner)) {}
    ~Counted() override { Drain(); }
    void Submit(std::span<const std::uint8_t> command, std::span<std::uint8_t> answer) override {
      owner_.most_pending = std::max(owner_.most_pending, ++owner_.pending);
      answers_.push_back(answer);
      inner_->Submit(command, answer);
    }
    ExchangeResult Reap() override {
      --owner_.pending;
      const ExchangeResult result = inner_->Reap();
      const auto answer = answers_.front();
      answers_.pop_front();
      if (owner_.on_queued_answer)
        owner_.on_queued_answer(answer.first(result.answer.transferred));
      return result;
    }
    void Drain() override {
      owner_.pending -= static_cast<int>(inner_->pending());
      answers_.clear();
      inner_->Drain();
    }
    std::size_t pending() const override { return inner_->pending(); }

   private:
    CountingQueueTransport& owner_;
    std::unique_ptr<TransferQueue> inner_;
    std::deque<std::span<std::uint8_t>> answers_;
  };
};

}  // namespace orvane::testing

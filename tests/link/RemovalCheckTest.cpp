// A failed transfer told as the programmer gone when the device has left the listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "link/Transport.h"

namespace orvane {
namespace {

struct RemovalCase {
  const char* name;
  TransferStatus status;
  std::vector<bool> listing;  // what each look finds; the last repeats
  TransferStatus expected;
  int looks;  // how often the listing is asked
};

void PrintTo(const RemovalCase& c, std::ostream* out) {
  *out << c.name;
}

class RemovalCheck : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(RemovalCheck, AsksTheListingAsOftenAsTheStatusNeeds) {
  const RemovalCase& c = GetParam();
  int looks = 0;
  const auto listed = [&] {
    const auto at = std::min<std::size_t>(static_cast<std::size_t>(looks), c.listing.size() - 1);
    ++looks;
    return static_cast<bool>(c.listing[at]);
  };
  const TransferResult failed{c.status, 64, "Input/Output Error"};
  // Three looks: at once, and after each of two steps of 50 ms.
  const TransferResult result = CheckedForRemoval(failed, listed, std::chrono::milliseconds(100));
  EXPECT_EQ(result.status, c.expected);
  EXPECT_EQ(result.transferred, 64u);
  EXPECT_EQ(result.detail, c.expected == c.status ? failed.detail : std::string());
  EXPECT_EQ(looks, c.looks);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, RemovalCheck,
    ::testing::Values(
        RemovalCase{"OkIsNotLookedInto", TransferStatus::Ok, {false}, TransferStatus::Ok, 0},
        RemovalCase{"GoneIsGone", TransferStatus::NoDevice, {true}, TransferStatus::NoDevice, 0},
        RemovalCase{
            "NotOpenIsNotLookedInto", TransferStatus::NotOpen, {false}, TransferStatus::NotOpen, 0},
        RemovalCase{
            "AnErrorOfADeviceThatStays", TransferStatus::Failed, {true}, TransferStatus::Failed, 3},
        RemovalCase{"AnErrorOfADeviceGoneAtOnce",
                    TransferStatus::Failed,
                    {false},
                    TransferStatus::NoDevice,
                    1},
        RemovalCase{"AnErrorOfADeviceGoneSoonAfter",
                    TransferStatus::Failed,
                    {true, true, false},
                    TransferStatus::NoDevice,
                    3},
        RemovalCase{"ATimeoutOfADeviceThatStays",
                    TransferStatus::Timeout,
                    {true},
                    TransferStatus::Timeout,
                    1},
        RemovalCase{"ATimeoutOfADeviceGone",
                    TransferStatus::Timeout,
                    {false},
                    TransferStatus::NoDevice,
                    1}),
    [](const auto& test) { return std::string(test.param.name); });

// A queue's exchanges get the same look: an answer that failed in flight as the device went is
// told as gone, and the answer of a command that failed carries the command's status.
class ScriptedQueue final : public TransferQueue {
 public:
  explicit ScriptedQueue(std::vector<ExchangeResult> results) : results_(std::move(results)) {}
  void Submit(std::span<const std::uint8_t>, std::span<std::uint8_t>) override { ++pending_; }
  ExchangeResult Reap() override {
    --pending_;
    return results_[next_++];
  }
  void Drain() override { pending_ = 0; }
  std::size_t pending() const override { return pending_; }

 private:
  std::vector<ExchangeResult> results_;
  std::size_t next_ = 0;
  std::size_t pending_ = 0;
};

TEST(QueueRemovalCheck, FailedExchangesAreLookedIntoAsBlockingTransfersAre) {
  const TransferResult ok{TransferStatus::Ok, 1, {}};
  const TransferResult io_error{TransferStatus::Failed, 0, "Input/Output Error"};
  const std::vector<ExchangeResult> script = {
      {ok, {TransferStatus::Ok, 2048, {}}},
      {ok, io_error},
      {io_error, io_error},
  };
  for (const bool present : {true, false}) {
    SCOPED_TRACE(present ? "the device stays" : "the device is gone");
    int looks = 0;
    const auto queue = WithRemovalCheck(
        std::make_unique<ScriptedQueue>(script),
        [&] {
          ++looks;
          return present;
        },
        std::chrono::milliseconds(0));
    std::uint8_t command = 0;
    std::array<std::uint8_t, 2048> answer{};
    for (std::size_t i = 0; i < script.size(); ++i)
      queue->Submit(std::span(&command, 1), answer);
    EXPECT_EQ(queue->pending(), 3u);
    const ExchangeResult whole = queue->Reap();
    EXPECT_EQ(whole.answer.status, TransferStatus::Ok);
    EXPECT_EQ(looks, 0);
    const TransferStatus failed = present ? TransferStatus::Failed : TransferStatus::NoDevice;
    const ExchangeResult lost_answer = queue->Reap();
    EXPECT_EQ(lost_answer.command.status, TransferStatus::Ok);
    EXPECT_EQ(lost_answer.answer.status, failed);
    const ExchangeResult lost_command = queue->Reap();
    EXPECT_EQ(lost_command.command.status, failed);
    EXPECT_EQ(lost_command.answer.status, failed);
    EXPECT_EQ(lost_command.answer.transferred, 0u);
    EXPECT_GT(looks, 0);
    EXPECT_EQ(queue->pending(), 0u);
  }
  EXPECT_EQ(WithRemovalCheck(nullptr, [] { return true; }), nullptr);
}

}  // namespace
}  // namespace orvane

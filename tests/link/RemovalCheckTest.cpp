// A failed transfer told as the programmer gone when the device has left the listing.
#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
}  // namespace orvane

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "commands/BlockSink.h"

namespace orvane {
namespace {

using Block = std::array<std::uint8_t, BlockSize>;

Block Numbered(int n) {
  Block block{};
  for (std::size_t i = 0; i < block.size(); ++i)
    block[i] = static_cast<std::uint8_t>(n + static_cast<int>(i));
  return block;
}

// Far more blocks than slots: every block is kept, whole and in its order, although the slots
// are used again and again while the thread still works.
TEST(BlockSink, KeepsEveryBlockInTheOrderPut) {
  for (const std::size_t slots : {1u, 3u, 16u}) {
    std::vector<Block> kept;
    BlockSink sink(
        [&](std::span<const std::uint8_t, BlockSize> block) -> std::optional<std::string> {
          kept.emplace_back();
          std::copy(block.begin(), block.end(), kept.back().begin());
          return std::nullopt;
        },
        slots);
    for (int n = 0; n < 500; ++n)
      ASSERT_EQ(sink.Put(Numbered(n)), std::nullopt);
    const BlockSink::Outcome outcome = sink.Finish();
    EXPECT_EQ(outcome.kept, 500);
    EXPECT_EQ(outcome.failure, std::nullopt);
    ASSERT_EQ(kept.size(), 500u);
    for (int n = 0; n < 500; ++n)
      ASSERT_EQ(kept[static_cast<std::size_t>(n)], Numbered(n)) << "block " << n;
  }
}

// The first failure ends the keeping: nothing after it reaches the file, Put says so from then
// on, and the count is of the blocks before it. A thrown error is a failure like a returned one.
TEST(BlockSink, TheFirstFailureEndsTheKeeping) {
  for (const bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "thrown" : "returned");
    std::atomic<int> calls = 0;
    BlockSink sink(
        [&](std::span<const std::uint8_t, BlockSize> block) -> std::optional<std::string> {
          ++calls;
          if (block[0] != 7)
            return std::nullopt;
          if (throws)
            throw std::runtime_error("no room");
          return "no room";
        },
        4);
    std::optional<std::string> said;
    int put = 0;
    for (; put < 200 && !said; ++put)
      said = sink.Put(Numbered(put));
    EXPECT_EQ(said, "no room");
    const BlockSink::Outcome outcome = sink.Finish();
    EXPECT_EQ(outcome.kept, 7);
    EXPECT_EQ(outcome.failure, "no room");
    EXPECT_EQ(calls, 8);
    // Refused once the failure is known: at most the slots' worth were taken behind it.
    EXPECT_LE(put, 7 + 1 + 4 + 1);
  }
}

TEST(BlockSink, FinishingWithNothingPutKeepsNothing) {
  BlockSink sink([](auto) -> std::optional<std::string> { return "never called"; });
  const BlockSink::Outcome outcome = sink.Finish();
  EXPECT_EQ(outcome.kept, 0);
  EXPECT_EQ(outcome.failure, std::nullopt);
  EXPECT_EQ(sink.Finish().kept, 0);  // a second Finish, as the destructor makes, is harmless
}

}  // namespace
}  // namespace orvane

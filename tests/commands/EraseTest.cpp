#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/CancelRequested.h"
#include "commands/Erase.h"
#include "tests/support/Fixture.h"
#include "tests/support/HookedTransport.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;
using testing::EmulatorFixture;
using ::testing::StartsWith;

std::vector<int> RomWaitProgress() {
  std::vector<int> values{0};
  for (int i = 0; i < 45; ++i)
    values.push_back(i * 100 / 45);
  values.push_back(100);
  return values;
}

bool AllBytes(std::span<const std::uint8_t> bytes, std::uint8_t value) {
  return std::all_of(bytes.begin(), bytes.end(), [value](auto b) { return b == value; });
}

TEST(EraseTest, RomWaitsPollsAndEnds) {
  EmulatorFixture f;
  EXPECT_EQ(RunErase(f.context), CommandResult::Done);
  EXPECT_EQ(f.console.progress, RomWaitProgress());  // 0, 0, 2, 4 … 97, then 100
  EXPECT_THAT(f.console.colors, ElementsAre(EraseColor));
  EXPECT_THAT(f.console.log, ElementsAre("Erasing...", "Erasing is done.", ""));
  EXPECT_TRUE(AllBytes(f.cartridge->rom(), 0xFF));
  // The model's erase lasts 50 s: 45 s of wait, then polls once a second until it has ended.
  EXPECT_EQ(f.clock.Now(), std::chrono::seconds(50));
  EXPECT_EQ(f.console.pumps, 45 + 5);  // the wait's passes and each poll pump events
}

TEST(EraseTest, SramClearsWithoutPolling) {
  EmulatorFixture f;
  f.console.operation_type = Memory::Sram;
  f.cartridge->WriteSram(0, std::vector<std::uint8_t>(SramSize, 0x5A));
  EXPECT_EQ(RunErase(f.context), CommandResult::Done);
  // The SRAM's four blocks are read for its backup, then the clear waits its two seconds.
  EXPECT_THAT(f.console.progress, ElementsAre(0, 0, 25, 50, 75, 0, 0, 50, 100));
  EXPECT_TRUE(AllBytes(f.cartridge->sram(), 0x00));
  EXPECT_EQ(f.clock.Now(), std::chrono::seconds(2));
}

TEST(EraseTest, CancelInTheWaitAndInItsLastPassSkipsThePoll) {
  for (const int cancel_at : {3, 45}) {
    EmulatorFixture f;
    f.console.on_pump = [cancel_at](int pump) {
      if (pump == cancel_at)
        CancelRequested = true;
    };
    EXPECT_EQ(RunErase(f.context), CommandResult::Cancelled);
    EXPECT_EQ(f.console.pumps, cancel_at);
    EXPECT_THAT(f.console.log, ElementsAre("Erasing...", "Erasing is done.", ""));
    EXPECT_EQ(f.console.progress.back(), 100);
    EXPECT_EQ(f.clock.Now(), std::chrono::seconds(cancel_at));
  }
}

TEST(EraseTest, PollEndsOnABlockWhoseOnlyFFIsItsLastByte) {
  // A busy flash (its erase never ends) whose answer, from the second poll on, is all 0x00 but
  // for a last byte of 0xFF.
  VirtualClock clock;
  FaultPlan stuck;
  stuck.Add("erase-stuck");
  auto transport =
      std::make_unique<testing::HookedTransport>(std::make_shared<Cartridge>(), clock, stuck);
  transport->on_block_read = [](std::span<std::uint8_t> block, int n) {
    if (n < 2)
      return;
    std::fill(block.begin(), block.end(), 0x00);
    block.back() = 0xFF;
  };
  ProgrammerLink link(std::move(transport));
  testing::RecordingConsole console;
  CommandContext context{link, console, clock};
  EXPECT_EQ(RunErase(context), CommandResult::Done);
  EXPECT_EQ(console.pumps, 45 + 2);
  EXPECT_EQ(clock.Now(), std::chrono::seconds(47));
}

TEST(EraseTest, StuckEraseEndsWithAnErrorAfterThePollLimit) {
  FaultPlan plan;
  plan.Add("erase-stuck");
  EmulatorFixture f(plan);
  EXPECT_EQ(RunErase(f.context), CommandResult::Failed);
  ASSERT_EQ(f.console.log.size(), 3u);
  EXPECT_EQ(f.console.log[1], "Error: the ROM erase did not finish within 345 seconds");
  EXPECT_EQ(f.console.log[2], "");
  EXPECT_EQ(f.clock.Now(), std::chrono::seconds(45) + RomErasePollLimit);
  EXPECT_EQ(f.console.events.back(), "idle");
}

TEST(EraseTest, CancelDuringThePollStopsIt) {
  FaultPlan plan;
  plan.Add("erase-stuck");
  EmulatorFixture f(plan);
  f.console.on_pump = [](int pump) {
    if (pump == 60)
      CancelRequested = true;
  };
  EXPECT_EQ(RunErase(f.context), CommandResult::Cancelled);
  EXPECT_EQ(f.console.pumps, 60);
  EXPECT_THAT(f.console.log, ElementsAre("Erasing...", "Erasing is done.", ""));
}

TEST(EraseTest, TransferErrorAndMissingProgrammer) {
  // The programmer stops answering at the second poll: the erase reached the chip once, and
  // nothing else did, before or after the error.
  FaultPlan timeout;
  timeout.Add("timeout@1");
  EmulatorFixture f(timeout);
  EXPECT_EQ(RunErase(f.context), CommandResult::Failed);
  ASSERT_EQ(f.console.log.size(), 3u);
  EXPECT_EQ(f.console.log[0], "Erasing...");
  EXPECT_THAT(f.console.log[1], StartsWith("Error: "));
  EXPECT_EQ(f.transport->model().counters(), (ChipCounters{.rom_erases_started = 1}));

  // Not found: nothing is sent, though the programmer behind the failed open would take it.
  VirtualClock clock;
  auto hooked = std::make_unique<testing::HookedTransport>(std::make_shared<Cartridge>(), clock);
  testing::HookedTransport& transport = *hooked;
  transport.on_open = [&transport](int) {
    transport.inner.Open();
    return std::optional(OpenResult{});
  };
  ProgrammerLink link(std::move(hooked));
  testing::RecordingConsole console;
  CommandContext context{link, console, clock};
  EXPECT_EQ(RunErase(context), CommandResult::NotFound);
  EXPECT_THAT(console.log, ElementsAre("Orvane is not found!", ""));
  EXPECT_TRUE(console.progress.empty());
  EXPECT_EQ(transport.inner.model().counters(), ChipCounters{}) << "no programmer, yet an erase";
}

}  // namespace
}  // namespace orvane

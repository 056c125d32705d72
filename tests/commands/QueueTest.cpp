#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "commands/CancelRequested.h"
#include "commands/QueuedBlockLoop.h"
#include "tests/support/CountingQueueTransport.h"
#include "tests/support/Fixture.h"

namespace orvane {
namespace {

using ::testing::Contains;
using testing::CountingQueueTransport;
using ::testing::Not;
using testing::PlanOf;
using testing::ReadAll;
using testing::TempDir;

constexpr auto Block = static_cast<std::int64_t>(BlockSize);

// Reads against the emulated programmer through a transport whose queue counts what is pending.
struct QueueRig {
  explicit QueueRig(int depth, FaultPlan faults = {})
      : transport(new CountingQueueTransport(cartridge, clock, std::move(faults))),
        link(std::unique_ptr<Transport>(transport)) {
    // Every block different, so that a block out of place shows.
    cartridge->LoadRom(testing::Pattern(RomSize, 7));
    console.queue_depth = depth;
    console.save_path = (dir / "dump.bin").string();
    CancelRequested = false;
  }
  std::vector<std::uint8_t> Rom(std::int64_t bytes) const {
    return {cartridge->rom().begin(), cartridge->rom().begin() + bytes};
  }
  std::vector<std::uint8_t> Dumped() const { return ReadAll(dir / "dump.bin"); }
  // The block transfers a queued pass spends more than single reads: its first blocks read
  // again through the queue, when anything is left to queue after them.
  static std::int64_t TrialReads(int depth, std::int64_t size) {
    return QueueUsed(depth, size) ? depth + 1 : 0;
  }
  // Whether a deeper queue than 1 keeps reads on their way in a pass of `size` bytes: the first
  // depth + 1 blocks are read one at a time.
  static bool QueueUsed(int depth, std::int64_t size) {
    return depth > 1 && (size + Block - 1) / Block > depth + 1;
  }
  // The most exchanges on their way at once: one at a time still has the next on its way while
  // a block is used.
  static int MostPending(int depth, std::int64_t size) {
    return depth == 1 || QueueUsed(depth, size) ? depth : 0;
  }

  TempDir dir;
  VirtualClock clock;
  std::shared_ptr<Cartridge> cartridge = std::make_shared<Cartridge>();
  CountingQueueTransport* transport;  // owned by link
  ProgrammerLink link;
  testing::RecordingConsole console;
  CommandContext context{link, console, clock};
};

TEST(QueuedReads, DumpAndVerifyReadEveryBlockInOrderAtEveryDepth) {
  const std::int64_t sizes[] = {2048, 3000, 40 * Block};
  for (const std::int64_t size : sizes) {
    QueueRig single(1);
    single.console.dump_size_text = std::to_string(size);
    ASSERT_EQ(RunDump(single.context), CommandResult::Done);
    for (int depth = 1; depth <= static_cast<int>(MaxQueueDepth); ++depth) {
      SCOPED_TRACE("size " + std::to_string(size) + ", depth " + std::to_string(depth));
      QueueRig rig(depth);
      rig.console.dump_size_text = std::to_string(size);
      ASSERT_EQ(RunDump(rig.context), CommandResult::Done);
      const std::int64_t whole = (size + Block - 1) / Block * Block;
      EXPECT_EQ(rig.Dumped(), rig.Rom(whole));
      // The window shows the same steps whatever the depth.
      EXPECT_EQ(rig.console.status, single.console.status);
      EXPECT_EQ(rig.console.progress, single.console.progress);
      EXPECT_THAT(rig.console.log, Not(Contains(std::string(QueueMismatchLine))));
      EXPECT_EQ(rig.transport->pending, 0);
      const int most = QueueRig::MostPending(depth, size);
      EXPECT_EQ(rig.transport->most_pending, most);
      EXPECT_EQ(rig.transport->deepest_asked, static_cast<std::size_t>(most));
    }
  }
}

TEST(QueuedReads, VerifyFindsTheSameDifferencesAtEveryDepth) {
  struct Case {
    Memory memory;
    std::size_t file_size;
    std::vector<std::size_t> flipped;  // the file's bytes that differ from the cartridge
    std::int64_t differing;            // ROM: the file is laid down again and again
  };
  const Case cases[] = {
      {Memory::Sram, SramSize, {3000, 6001}, 2},
      {Memory::Rom, 16 * BlockSize, {9 * BlockSize + 17, 12 * BlockSize}, 2 * 256},
  };
  for (const Case& c : cases) {
    for (const int depth : {1, 2, 5, 8}) {
      SCOPED_TRACE("file of " + std::to_string(c.file_size) + ", depth " + std::to_string(depth));
      QueueRig rig(depth);
      auto image = testing::Pattern(c.file_size, 3);
      if (c.memory == Memory::Sram)
        rig.cartridge->WriteSram(0, image);
      else
        rig.cartridge->LoadRom(testing::RomImageOf(image));
      for (const std::size_t at : c.flipped)
        image[at] ^= 0x80;
      testing::WriteAll(rig.dir / "image.bin", image);
      rig.console.open_path = (rig.dir / "image.bin").string();
      rig.console.operation_type = c.memory;
      EXPECT_EQ(RunVerify(rig.context), CommandResult::Mismatch);
      ASSERT_TRUE(rig.context.report.first_difference);
      EXPECT_EQ(*rig.context.report.first_difference, static_cast<std::int64_t>(c.flipped[0]));
      EXPECT_EQ(rig.context.report.differing, c.differing);
      EXPECT_EQ(rig.transport->pending, 0);
      EXPECT_EQ(rig.transport->most_pending,
                QueueRig::MostPending(depth, rig.context.report.total));
    }
  }
}

TEST(QueuedReads, CancelStopsSubmittingAndKeepsWhatWasOnItsWay) {
  for (const int depth : {1, 2, 4, 8}) {
    for (const int pump : {1, 3, 10}) {
      SCOPED_TRACE("depth " + std::to_string(depth) + ", cancel at pump " + std::to_string(pump));
      QueueRig rig(depth);
      rig.console.dump_size_text = std::to_string(64 * Block);
      rig.console.on_pump = [pump](int n) {
        if (n == pump)
          CancelRequested = true;
      };
      EXPECT_EQ(RunDump(rig.context), CommandResult::Cancelled);
      // The block of that pump still moves, then at most those already submitted.
      const auto dumped = rig.Dumped();
      const auto blocks = static_cast<int>(dumped.size() / BlockSize);
      EXPECT_EQ(dumped.size() % BlockSize, 0u);
      EXPECT_GE(blocks, pump);
      EXPECT_LE(blocks, pump + depth - 1);
      EXPECT_EQ(dumped, rig.Rom(blocks * Block));
      EXPECT_EQ(rig.context.report.bytes, blocks * Block);
      EXPECT_EQ(rig.transport->pending, 0);
    }
  }
}

// A fault the retries get over mid-queue: the reads on their way are settled before the pass
// goes on one block at a time, so no answer is taken for another block's. The dump is whole
// and every block in its place.
TEST(QueuedReads, AFaultGotOverMidQueueLeavesTheDumpWhole) {
  const std::int64_t size = 64 * Block;
  for (const char* fault : {"short-read@30", "timeout-once@30", "replug@30:3"}) {
    for (const int depth : {2, 4, 8}) {
      SCOPED_TRACE(std::string(fault) + ", depth " + std::to_string(depth));
      QueueRig rig(depth, PlanOf({fault}));
      rig.console.dump_size_text = std::to_string(size);
      EXPECT_EQ(RunDump(rig.context), CommandResult::Done) << rig.context.report.error;
      EXPECT_EQ(rig.Dumped(), rig.Rom(size));
      EXPECT_EQ(rig.transport->pending, 0);
    }
  }
}

TEST(QueuedReads, AFaultMidQueueEndsAsOneAtATimeWouldAndLeavesNothingPending) {
  // Block transfers are counted from the title read; 30 lands past every depth's trial reads.
  // A short read is tried again: short every try (and past what a queue settles), it fails.
  std::vector<std::string> short_reads;
  for (int n = 30; n < 46; ++n)
    short_reads.push_back("short-read@" + std::to_string(n));
  const std::vector<std::vector<std::string>> plans = {{"timeout@30"}, short_reads, {"unplug@30"}};
  const std::int64_t size = 64 * Block;
  for (const auto& faults : plans) {
    const std::string fault = faults.front();
    const FaultPlan plan = PlanOf(faults);
    QueueRig single(1, plan);
    single.console.dump_size_text = std::to_string(size);
    ASSERT_EQ(RunDump(single.context), CommandResult::Failed);
    const std::int64_t single_bytes = single.context.report.bytes;
    ASSERT_EQ(single_bytes, 29 * Block);
    for (const int depth : {2, 3, 4, 8}) {
      SCOPED_TRACE(std::string(fault) + ", depth " + std::to_string(depth));
      QueueRig rig(depth, plan);
      rig.console.dump_size_text = std::to_string(size);
      EXPECT_EQ(RunDump(rig.context), CommandResult::Failed);
      const std::int64_t bytes = single_bytes - QueueRig::TrialReads(depth, size) * Block;
      EXPECT_EQ(rig.context.report.bytes, bytes);
      // The same words, at the first block that failed.
      std::string expected = single.context.report.error;
      for (std::string::size_type at;
           (at = expected.find(std::to_string(single_bytes))) != std::string::npos;) {
        expected.replace(at, std::to_string(single_bytes).size(), std::to_string(bytes));
      }
      const std::string single_dir = single.dir.path().string();
      expected.replace(expected.find(single_dir), single_dir.size(), rig.dir.path().string());
      EXPECT_EQ(rig.context.report.error, expected);
      ASSERT_TRUE(rig.context.report.partial_path);
      EXPECT_EQ(ReadAll(*rig.context.report.partial_path), rig.Rom(bytes));
      EXPECT_EQ(rig.transport->pending, 0);
      EXPECT_GE(rig.transport->most_pending, 2);
    }
  }
}

// A stop that is no link failure (the disk is full) lets the reads on their way end: the
// programmer keeps no answer for the next command to take as its own.
TEST(QueuedReads, AFailureOfTheFileLeavesTheProgrammerNoAnswerUnread) {
  for (const int depth : {1, 2, 4, 8}) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    QueueRig rig(depth);
    ASSERT_TRUE(rig.link.OpenProgrammer(rig.console));
    std::vector<std::uint8_t> kept;
    const BlockPass pass =
        ReadBlocks(rig.context, 32 * Block, cmdReadRom,
                   [&](std::int64_t n, auto block) -> std::optional<std::string> {
                     if (n == 6 * Block)
                       return "the disk is full";
                     kept.insert(kept.end(), block.begin(), block.end());
                     return std::nullopt;
                   });
    EXPECT_EQ(pass.failure, "the disk is full");
    EXPECT_EQ(pass.reached, 6 * Block);
    EXPECT_EQ(kept, rig.Rom(6 * Block));
    EXPECT_EQ(rig.transport->pending, 0);
    EXPECT_EQ(rig.transport->inner.model().pending(), 0u);
    EXPECT_EQ(RunDetect(rig.context), CommandResult::Done);
  }
}

// The trial's single reads are the dump's first blocks: a fault there ends as one at a time
// would. A fault in its queued reads sends the rest one block at a time, as the dump would have
// gone on without a queue: from the block after the trial, with the retries and the wait.
TEST(QueuedReads, AFaultInTheTrialEndsAsOneAtATimeWould) {
  constexpr int depth = 4;
  const std::int64_t size = 16 * Block;
  const std::int64_t trial = (depth + 1) * Block;
  struct Case {
    std::vector<std::string> faults;  // block transfers count from the title read
    CommandResult result;
    std::int64_t bytes;  // what the dump holds; the whole size when it is done
    bool queue_distrusted;
  };
  std::vector<std::string> short_every_try;  // the queued trial's first read, then every retry
  for (int n = 6; n < 20; ++n)
    short_every_try.push_back("short-read@" + std::to_string(n));
  const Case cases[] = {
      {{"timeout@3"}, CommandResult::Failed, 2 * Block, false},
      {{"short-read@2"}, CommandResult::Done, size, false},
      {{"unplug@4"}, CommandResult::Failed, 3 * Block, false},
      {{"timeout@7"}, CommandResult::Failed, trial, true},
      {{"short-read@7"}, CommandResult::Done, size, true},
      {{"replug@8:2"}, CommandResult::Done, size, true},
      {short_every_try, CommandResult::Failed, trial, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults.front());
    const FaultPlan plan = PlanOf(c.faults);
    QueueRig rig(depth, plan);
    rig.console.dump_size_text = std::to_string(size);
    EXPECT_EQ(RunDump(rig.context), c.result) << rig.context.report.error;
    EXPECT_EQ(rig.context.report.bytes, c.bytes);
    if (c.result == CommandResult::Done) {
      EXPECT_EQ(rig.Dumped(), rig.Rom(size));
    } else {
      ASSERT_TRUE(rig.context.report.partial_path);
      EXPECT_EQ(ReadAll(*rig.context.report.partial_path), rig.Rom(c.bytes));
    }
    EXPECT_EQ(
        std::count(rig.console.log.begin(), rig.console.log.end(), std::string(QueueFailedLine)),
        c.queue_distrusted ? 1 : 0);
    EXPECT_EQ(rig.transport->pending, 0);
    if (c.queue_distrusted) {
      EXPECT_EQ(rig.transport->queues, 1);
    } else {
      // Failing in its single reads, the dump is what one at a time gives.
      QueueRig single(1, plan);
      single.console.dump_size_text = std::to_string(size);
      EXPECT_EQ(RunDump(single.context), c.result);
      EXPECT_EQ(single.context.report.bytes, c.bytes);
      EXPECT_EQ(single.console.log.size(), rig.console.log.size());
    }
  }
}

TEST(QueuedReads, AQueueThatReadsOtherBytesIsDroppedForSingleReads) {
  QueueRig rig(4);
  rig.transport->on_queued_answer = [](std::span<std::uint8_t> answer) {
    if (!answer.empty())
      answer[answer.size() / 2] ^= 0x10;
  };
  rig.console.dump_size_text = std::to_string(32 * Block);
  EXPECT_EQ(RunDump(rig.context), CommandResult::Done);
  EXPECT_EQ(rig.Dumped(), rig.Rom(32 * Block));
  EXPECT_THAT(rig.console.log, Contains(std::string(QueueMismatchLine)));
  // Only the trial started a queue; the dump itself went one block at a time.
  EXPECT_EQ(rig.transport->queues, 1);
  EXPECT_EQ(rig.transport->pending, 0);
}

}  // namespace
}  // namespace orvane

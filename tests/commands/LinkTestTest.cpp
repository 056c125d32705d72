/*
 * Runs the link test command against an emulated programmer, either clean or with planned faults,
 * and checks the figures, the verdict and the console lines it leaves. Where only the outcome
 * matters, TestRun does the whole run in its constructor and the test body just inspects it. Cases
 * that depend on time put a delaying transport around the emulator, and those on cancelling or
 * refused settings build their own context to reach the pump hook or the transport. The expected
 * numbers rest on the order of the command's work: the loopback rounds first, then two passes over
 * the same blocks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/CancelRequested.h"
#include "tests/support/Fixture.h"
#include "tests/support/HookedTransport.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;
using testing::EmulatorFixture;
using ::testing::HasSubstr;
using testing::PlanOf;
using ::testing::StartsWith;

// Exchanges in one round: zeros, ones, two alternating, eight walking ones and eight walking
// zeros, one random.
constexpr std::int64_t kRoundExchanges = 21;
// Two passes of 64 blocks of 2048 bytes come to 262144 bytes, or 256 KiB.
constexpr std::int64_t kReadBytes = 2 * LinkTestReadBlocks * BlockSize;

// Construction runs the command to its end, so the members already hold the outcome when a test
// first looks at them. figures() dereferences an optional that stays empty when the programmer is
// not found; call it only for runs that got past the opening.
struct TestRun {
  explicit TestRun(FaultPlan faults, LinkTestSettings settings = {}) : f(std::move(faults)) {
    f.context.link_test_settings = settings;
    // This has to be a copy made before the run, because the comparison below needs bytes that the
    // run cannot touch.
    const std::vector<std::uint8_t> before(f.cartridge->rom().begin(), f.cartridge->rom().end());
    result = RunLinkTest(f.context);
    rom_unchanged = std::equal(before.begin(), before.end(), f.cartridge->rom().begin());
  }
  const LinkTestReport& figures() const { return *f.context.report.link_test; }
  EmulatorFixture f;
  CommandResult result;
  bool rom_unchanged = false;
};

TEST(LinkTest, CleanLinkAndCartridge) {
  TestRun run({});
  ASSERT_EQ(run.result, CommandResult::Done);
  const LinkTestReport& figures = run.figures();
  // No settings are passed, so this is the default number of rounds; 64 rounds of 21 exchanges
  // give the 1344 of the log line below.
  EXPECT_EQ(figures.rounds_done, 64);
  EXPECT_EQ(figures.Exchanges(), 64 * kRoundExchanges);
  EXPECT_EQ(figures.BadExchanges(), 0);
  for (const BitFlips& flips : figures.bits)
    EXPECT_EQ(flips.to_one + flips.to_zero, 0);
  EXPECT_EQ(figures.read_bytes, kReadBytes);
  EXPECT_EQ(figures.unstable_bytes, 0);
  EXPECT_EQ(figures.verdict, LinkVerdict::Clean);
  EXPECT_EQ(run.f.context.report.error, "");
  // The emulator takes no time on the virtual clock: no speed can be told.
  EXPECT_FALSE(figures.kib_per_second);
  const auto& log = run.f.console.log;
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0],
            "Testing the link: 64 loopback rounds, then 64 blocks read twice at 0x000000...");
  EXPECT_EQ(log[1], "Loopback: 64 rounds, 0 of 1344 exchanges changed.");
  EXPECT_THAT(log, ::testing::Contains("  walking zeros: 0 of 512 changed, 0 bits flipped"));
  EXPECT_THAT(log, ::testing::Contains("  no bit flipped"));
  EXPECT_THAT(log, ::testing::Contains("Read twice: 64 blocks at 0x000000, the reads agree."));
  EXPECT_THAT(log, ::testing::Contains("Read speed: not measured, the clock did not move."));
  // The command ends its log with an empty line, which leaves the verdict as the last line but
  // one.
  EXPECT_EQ(log[log.size() - 2], "Verdict: the link and the cartridge read cleanly.");
  EXPECT_EQ(log.back(), "");
  EXPECT_EQ(run.f.console.events.back(), "idle");
}

TEST(LinkTest, WritesNothingToTheCartridgeWhateverItFinds) {
  // One plan for each way a run can end: clean, blamed on the link, blamed on the cartridge, and
  // broken off by a failed transfer. Block read 70 lies in the second pass, so that run has both
  // passes to compare.
  const std::vector<FaultPlan> plans = {
      {}, PlanOf({"echo-corrupt"}), PlanOf({"flip@70"}), PlanOf({"timeout@5"})};
  for (const FaultPlan& plan : plans) {
    TestRun run(plan);
    // Default counters mean that the chip model counted no operation, which would also catch a
    // write that happened to leave the ROM bytes as they were.
    EXPECT_EQ(run.f.transport->model().counters(), ChipCounters{});
    EXPECT_TRUE(run.rom_unchanged);
  }
}

TEST(LinkTest, ACorruptedEchoCountsByPatternAndBitAndBlamesTheLink) {
  // The fault changes bit 0 of byte 17 (an odd one) of every echo.
  TestRun run(PlanOf({"echo-corrupt"}));
  EXPECT_EQ(run.result, CommandResult::Failed);
  const LinkTestReport& figures = run.figures();
  EXPECT_EQ(figures.verdict, LinkVerdict::Link);
  struct Count {
    const char* name;
    std::int64_t exchanges;
  };
  // Counts are per 64 rounds: two alternating packets a round give 128, and eight walking ones
  // give 8 * 64 = 512. Together they make the 1344 exchanges of the whole loopback.
  const Count counts[] = {{"zeros", 64},         {"ones", 64},           {"alternating", 128},
                          {"walking ones", 512}, {"walking zeros", 512}, {"random", 64}};
  ASSERT_EQ(figures.patterns.size(), std::size(counts));
  for (std::size_t i = 0; i < std::size(counts); ++i) {
    EXPECT_EQ(figures.patterns[i].name, counts[i].name);
    EXPECT_EQ(figures.patterns[i].exchanges, counts[i].exchanges) << counts[i].name;
    EXPECT_EQ(figures.patterns[i].bad_exchanges, counts[i].exchanges) << counts[i].name;
    // The fault changes a single bit of each echo, so flipped bits and bad exchanges are the same
    // number.
    EXPECT_EQ(figures.patterns[i].flipped_bits, counts[i].exchanges) << counts[i].name;
  }
  // Bit 0 only. Sent as 1 at byte 17: all ones, 0xAA 0x55.. (its second half), walking one 0
  // and walking zeros 1 to 7; and whichever random bytes were odd.
  for (std::size_t bit = 1; bit < 8; ++bit)
    EXPECT_EQ(figures.bits[bit].to_one + figures.bits[bit].to_zero, 0) << bit;
  // Which way bit 0 flips depends on the value sent, but the sum of both directions is one flip
  // for each exchange.
  EXPECT_EQ(figures.bits[0].to_one + figures.bits[0].to_zero, 64 * kRoundExchanges);
  // The random packets are the run's TestPattern's bytes, 64 a round.
  TestPattern random;
  std::int64_t odd = 0;
  // NextByte stands first in the condition so that it is called for all 4096 bytes; behind the
  // position test it would be skipped and the sequence would fall out of step. Only byte 17 of
  // each 64-byte packet is counted.
  for (int i = 0; i < 64 * 64; ++i)
    odd += (random.NextByte() & 1) != 0 && i % 64 == 17 ? 1 : 0;
  // A bit sent as 1 can only flip to zero. Ones, one alternating packet, one walking one and seven
  // walking zeros make 10 a round, so 640 plus the odd random bytes.
  EXPECT_EQ(figures.bits[0].to_zero, 64 * (1 + 1 + 1 + 7) + odd);
  EXPECT_EQ(figures.unstable_bytes, 0);
  EXPECT_THAT(run.f.context.report.error,
              StartsWith("link fault: the loopback changed 1344 of 1344 exchanges"));
  const auto& log = run.f.console.log;
  EXPECT_THAT(log, ::testing::Contains("  ones: 64 of 64 changed, 64 bits flipped"));
  EXPECT_THAT(log, ::testing::Contains(StartsWith("  bit 0: flipped 1344 times (")));
  EXPECT_THAT(log[log.size() - 2], StartsWith("Verdict: link fault: "));
}

TEST(LinkTest, ReadsThatDifferAfterACleanLoopbackBlameTheCartridge) {
  // flip@N changes the middle byte of the (N+1)th block read; the test reads 64 blocks twice.
  struct Case {
    const char* fault;
    std::uint32_t address;
    std::int64_t first_unstable;
  };
  // Block reads 0 to 63 are the first pass and 64 to 127 the second. Read 70 is therefore block 6
  // of the second pass, and its middle byte lies at 0x10000 + 12288 + 1024 = 0x13400. The first
  // difference is reported as a ROM address, not as an offset into the tested range. The last case
  // reaches the highest block a test may read.
  const Case cases[] = {
      {"flip@0", 0, 1024},
      {"flip@70", 0x10000, 0x10000 + 6 * 2048 + 1024},
      {"flip@127", LinkTestLastAddress, LinkTestLastAddress + 63 * 2048 + 1024},
  };
  for (const Case& c : cases) {
    TestRun run(PlanOf({c.fault}), {.rounds = 2, .address = c.address});
    EXPECT_EQ(run.result, CommandResult::Failed) << c.fault;
    const LinkTestReport& figures = run.figures();
    EXPECT_EQ(figures.verdict, LinkVerdict::Cartridge) << c.fault;
    EXPECT_EQ(figures.BadExchanges(), 0) << c.fault;
    // A flip in either pass shows as one differing byte, since the other pass read it unchanged.
    EXPECT_EQ(figures.unstable_bytes, 1) << c.fault;
    EXPECT_EQ(figures.unstable_blocks, 1) << c.fault;
    EXPECT_EQ(figures.first_unstable, c.first_unstable) << c.fault;
    EXPECT_THAT(run.f.context.report.error, StartsWith("cartridge fault: ")) << c.fault;
  }
  // Reads pass through the link too: with loopback errors they say nothing of the cartridge.
  TestRun both(PlanOf({"echo-corrupt", "flip@3"}), {.rounds = 1});
  // The difference is still counted; only the verdict puts the link first.
  EXPECT_EQ(both.figures().unstable_bytes, 1);
  EXPECT_EQ(both.figures().verdict, LinkVerdict::Link);
}

TEST(LinkTest, ATransferThatFailsEndsTheTestAndBlamesTheLink) {
  struct Case {
    const char* fault;
    std::int64_t read_bytes;
  };
  // timeout@N counts block transfers: 0 silences the loopback's first answer too.
  const Case cases[] = {{"timeout@0", 0}, {"timeout@10", 10 * 2048}, {"unplug@70", 70 * 2048}};
  for (const Case& c : cases) {
    TestRun run(PlanOf({c.fault}), {.rounds = 3});
    EXPECT_EQ(run.result, CommandResult::Failed) << c.fault;
    EXPECT_EQ(run.figures().verdict, LinkVerdict::Link) << c.fault;
    EXPECT_TRUE(run.figures().failure) << c.fault;
    EXPECT_EQ(run.figures().read_bytes, c.read_bytes) << c.fault;
    EXPECT_THAT(run.f.context.report.error, StartsWith("link fault: ")) << c.fault;
  }
}

// The emulator on a clock that a transfer moves: each echo answer takes 1 ms (the fifth 9 ms)
// and each block 4 ms.
class TimedTransport : public Transport {
 public:
  TimedTransport(std::shared_ptr<Cartridge> cartridge, VirtualClock& clock, FaultPlan faults = {})
      : inner_(std::move(cartridge), clock, std::move(faults)), clock_(clock) {}
  OpenResult Open() override { return inner_.Open(); }
  TransferResult Write(std::span<const std::uint8_t> bytes) override { return inner_.Write(bytes); }
  // Tells an echo from a block by the size asked for, since a packet has its own size. The clock
  // moves before the inner read returns, so the delay falls inside the time the command measures
  // around the transfer.
  TransferResult Read(std::span<std::uint8_t> bytes) override {
    if (bytes.size() == PacketSize)
      clock_.Sleep(std::chrono::milliseconds(++packets_ == 5 ? 9 : 1));
    else
      clock_.Sleep(std::chrono::milliseconds(4));
    return inner_.Read(bytes);
  }

 private:
  EmulatorTransport inner_;
  VirtualClock& clock_;
  // Counts echo answers only; block reads leave it alone, so the slow fifth answer always falls in
  // the first round.
  int packets_ = 0;
};

TEST(LinkTest, RoundTripAndSpeedComeFromTheCommandsClock) {
  VirtualClock clock;
  ProgrammerLink link(std::make_unique<TimedTransport>(std::make_shared<Cartridge>(), clock));
  testing::RecordingConsole console;
  CommandContext context{link, console, clock};
  // Four rounds give 84 round trips. With a single one at 9 ms the median stays at 1 ms, so the
  // two figures cannot be mistaken for each other.
  context.link_test_settings.rounds = 4;
  ASSERT_EQ(RunLinkTest(context), CommandResult::Done);
  const LinkTestReport& figures = *context.report.link_test;
  EXPECT_EQ(figures.median_round_trip, std::chrono::milliseconds(1));
  EXPECT_EQ(figures.worst_round_trip, std::chrono::milliseconds(9));
  // Both passes count towards the time: 128 reads of 4 ms are 512 ms.
  EXPECT_EQ(figures.read_time, std::chrono::milliseconds(128 * 4));
  // 256 KiB in 0.512 s.
  ASSERT_TRUE(figures.kib_per_second);
  EXPECT_DOUBLE_EQ(*figures.kib_per_second, 500.0);
  EXPECT_THAT(console.log, ::testing::Contains("Round trip: median 1 ms, worst 9 ms."));
  EXPECT_THAT(console.log, ::testing::Contains("Read speed: 500 KiB/s."));
}

TEST(LinkTest, AFailedReadKeepsTheLoopbacksRoundTrip) {
  VirtualClock clock;
  FaultPlan faults;
  // Ten blocks succeed and the eleventh read fails, well after the four loopback rounds have
  // ended.
  faults.Add("timeout@10");
  ProgrammerLink link(
      std::make_unique<TimedTransport>(std::make_shared<Cartridge>(), clock, std::move(faults)));
  testing::RecordingConsole console;
  CommandContext context{link, console, clock};
  context.link_test_settings.rounds = 4;
  ASSERT_EQ(RunLinkTest(context), CommandResult::Failed);
  const LinkTestReport& figures = *context.report.link_test;
  EXPECT_TRUE(figures.failure);
  EXPECT_EQ(figures.median_round_trip, std::chrono::milliseconds(1));
  EXPECT_EQ(figures.worst_round_trip, std::chrono::milliseconds(9));
  // The reads broke off, so no speed is given although the clock did move.
  EXPECT_FALSE(figures.kib_per_second);
}

TEST(LinkTest, CancelStopsItWithTheFiguresSoFar) {
  struct Case {
    int pump;  // the event pump at which Cancel is pressed
    int rounds_done;
    std::int64_t read_bytes;
  };
  // One pump a round, then one a block read.
  const Case cases[] = {{1, 0, 0}, {3, 2, 0}, {5 + 10, 4, 10 * 2048}};
  for (const Case& c : cases) {
    EmulatorFixture f;
    f.context.link_test_settings.rounds = 4;
    f.console.on_pump = [&](int pump) {
      if (pump == c.pump)
        CancelRequested = true;
    };
    EXPECT_EQ(RunLinkTest(f.context), CommandResult::Cancelled) << c.pump;
    EXPECT_EQ(f.context.report.link_test->rounds_done, c.rounds_done) << c.pump;
    EXPECT_EQ(f.context.report.link_test->read_bytes, c.read_bytes) << c.pump;
    EXPECT_EQ(f.console.log[f.console.log.size() - 2], "Link test cancelled.");
    EXPECT_EQ(f.console.events.back(), "idle");
  }
  // The flag belongs to no fixture and the last case leaves it set, so it would outlast this test.
  CancelRequested = false;
}

TEST(LinkTest, SettingsOutsideTheRomAreRefusedBeforeTheProgrammerIsOpened) {
  struct Case {
    LinkTestSettings settings;
    const char* error;  // a part of it; none when the settings are good
  };
  // The highest address leaves room for exactly 64 blocks: 0x7E0000 + 0x20000 = 0x800000, the
  // ROM's end. 0xFFFFFFFF is there because adding the length to it in 32 bits wraps round to
  // 0x1FFFF, which a check on the sum would let through.
  const Case cases[] = {
      {{.rounds = 0}, "at least one round"},
      {{.rounds = -5}, "at least one round"},
      {{.rounds = 1, .address = LinkTestLastAddress + 1}, "at most at 0x7E0000"},
      {{.rounds = 1, .address = 0xFFFFFFFF}, "at most at 0x7E0000"},
      {{.rounds = 1, .address = LinkTestLastAddress}, nullptr},
  };
  for (const Case& c : cases) {
    VirtualClock clock;
    auto transport =
        std::make_unique<testing::HookedTransport>(std::make_shared<Cartridge>(), clock);
    // Taken before the pointer is moved into the link, which then owns the transport; the
    // reference is good for as long as the link lives.
    testing::HookedTransport& hooked = *transport;
    ProgrammerLink link(std::move(transport));
    testing::RecordingConsole console;
    CommandContext context{link, console, clock};
    context.link_test_settings = c.settings;
    const CommandResult result = RunLinkTest(context);
    if (!c.error) {
      EXPECT_EQ(result, CommandResult::Done);
      continue;
    }
    EXPECT_EQ(result, CommandResult::Failed) << c.error;
    EXPECT_THAT(context.report.error, HasSubstr(c.error));
    // Zero opens shows that the settings are checked before the programmer is touched at all.
    EXPECT_EQ(hooked.opens, 0) << c.error;
  }
}

TEST(LinkTest, NoProgrammerIsNotFound) {
  TestRun run(PlanOf({"unplug@0"}));
  EXPECT_EQ(run.result, CommandResult::NotFound);
  // Without a programmer there are no figures, not even empty ones.
  EXPECT_FALSE(run.f.context.report.link_test);
  EXPECT_THAT(run.f.console.log, ElementsAre("Orvane is not found!", ""));
}

}  // namespace
}  // namespace orvane

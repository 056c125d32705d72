/*
 * Checks an emulated flash programmer against its expected behaviour: memory, transfer counters,
 * erase timing and injected faults. The tests that exchange data build their own EmulatorFixture,
 * send commands through ProgrammerLink, Host or the bare transport, then compare the answers with
 * the cartridge and the model behind them. The device must be opened first, and a block transfer
 * moves the address on, so a test sets it again to return to a block. Time is the fixture's clock,
 * moved by Sleep and by timed-out transfers, so a 50-second erase costs no real wait. Faults go
 * into a FaultPlan before the fixture takes it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "emulator/EmulatorTransport.h"
#include "link/ProgrammerLink.h"
#include "tests/support/Fixture.h"
#include "tests/support/Host.h"

namespace orvane {
namespace {

using testing::EmulatorFixture;

std::array<std::uint8_t, BlockSize> Filled(std::uint8_t value) {
  std::array<std::uint8_t, BlockSize> block;
  block.fill(value);
  return block;
}

// Flash programming ANDs new bytes into old ones, and only an erase sets bits again. The test
// programs over existing data, erases, then programs once more to show that a blank byte takes any
// value.
TEST(ProgrammerModelTest, FlashProgrammingOnlyClearsBitsUntilErased) {
  EmulatorFixture f;
  ProgrammerLink& link = f.link;
  ASSERT_TRUE(link.OpenProgrammer(f.console));
  link.SetAddress(0);
  link.SendBlock(cmdWriteRom, Filled(0xFF));  // erased value: programs nothing
  link.SetAddress(0x2000);
  link.SendBlock(cmdWriteRom, Filled(0x0F));
  link.SendBlock(cmdWriteRom, Filled(0xF0));  // the next block: the address moved on
  link.SetAddress(0x2000);
  link.SendBlock(cmdWriteRom, Filled(0x3C));  // over programmed flash: bits only clear
  const auto demo = Cartridge::DemoRom();
  // A view of the live memory, not a snapshot: the same variable shows the erase and the last
  // write further down.
  const auto rom = f.cartridge->rom();
  EXPECT_TRUE(std::equal(rom.begin(), rom.begin() + 2048, demo.begin()));
  // Two writes met here: 0x0F & 0x3C leaves 0x0C, so at most bits 2 and 3 of the demo byte
  // survive. The byte at 0x2800 saw just the 0xF0 block, as 0x2000 plus 2048 is 0x2800.
  EXPECT_EQ(rom[0x2000], demo[0x2000] & 0x0F & 0x3C);
  EXPECT_EQ(rom[0x2800], demo[0x2800] & 0xF0);

  const std::array<std::uint8_t, PacketSize> zeros{};
  link.SendPacket(cmdEraseRom, zeros);
  // Reads during the erase never show an erased byte; writes are ignored.
  f.clock.Sleep(std::chrono::seconds(49));
  // One second before the erase ends. The address is set again before each read so that both look
  // at the same block, first busy and then erased.
  link.SetAddress(0);
  const auto busy = link.ReceiveBlock(cmdReadRom);
  EXPECT_EQ(std::count(busy.begin(), busy.end(), 0xFF), 0);
  f.clock.Sleep(std::chrono::seconds(1));
  link.SetAddress(0);
  const auto erased = link.ReceiveBlock(cmdReadRom);
  EXPECT_TRUE(std::ranges::equal(erased, Filled(0xFF)));
  EXPECT_TRUE(std::all_of(rom.begin(), rom.end(), [](auto b) { return b == 0xFF; }));
  // An address inside a block is allowed: programming starts at byte 0x10. As the flash is now
  // 0xFF, 0xFF & 0x5A stores the value exactly.
  link.SetAddress(0x10);
  link.SendBlock(cmdWriteRom, Filled(0x5A));
  EXPECT_EQ(rom[0x10], 0x5A);
}

TEST(ProgrammerModelTest, SramEchoAddressWrapAndUnknownCodes) {
  EmulatorFixture f;
  ProgrammerLink& link = f.link;
  ASSERT_TRUE(link.OpenProgrammer(f.console));
  // 0x1800 is the last 2048-byte block of the SRAM, so the second write starts at 0x2000 without a
  // new SetAddress.
  link.SetAddress(0x1800);
  link.SendBlock(cmdWriteSram, Filled(0x11));
  link.SendBlock(cmdWriteSram, Filled(0x22));  // 0x2000 wraps to 0 in 8 KiB
  EXPECT_EQ(f.cartridge->sram()[0x1800], 0x11);
  EXPECT_EQ(f.cartridge->sram()[0], 0x22);

  // An unknown code is ignored: the next byte is taken as a command again.
  const std::uint8_t unknown = 0x77;
  // Sent on the bare transport, as one byte with no packet behind it. Had the model waited for a
  // payload, it would swallow the start of the echo command below and the echo would not match.
  f.transport->Write(std::span(&unknown, 1));
  std::array<std::uint8_t, PacketSize> packet{};
  // Rising values, so that a lost or shifted byte shows in the echo; a constant fill would hide
  // it.
  for (std::size_t i = 0; i < PacketSize; ++i)
    packet[i] = static_cast<std::uint8_t>(i);
  link.SendPacket(cmdEchoLoad, packet);
  EXPECT_TRUE(std::ranges::equal(link.ReceivePacket(cmdEchoRead), packet));

  link.SendPacket(cmdEraseSram, std::array<std::uint8_t, PacketSize>{});
  EXPECT_TRUE(std::all_of(f.cartridge->sram().begin(), f.cartridge->sram().end(),
                          [](auto b) { return b == 0; }));
  // Reading with nothing asked for is a timeout, spent on the clock.
  const auto before = f.clock.Now();
  // The packet serves only as a buffer here. The emulated wait must move the clock by exactly the
  // time limit, neither returning at once nor waiting in real time.
  EXPECT_EQ(f.transport->Read(packet).status, TransferStatus::Timeout);
  EXPECT_EQ(f.clock.Now() - before, TransferTimeLimit);
}

TEST(ProgrammerModelTest, CartridgeFolderPersistsAndStartsWithTheDemoRom) {
  testing::TempDir dir;
  {
    // The inner scope ends this cartridge before the folder is looked at, so the second one can
    // have its contents only from the files.
    Cartridge cartridge(dir / "cart");
    const auto rom = cartridge.rom();
    EXPECT_EQ(std::string(rom.begin() + TitleAddress, rom.begin() + TitleAddress + 20),
              "ORVANE DEMO CART    ");
    cartridge.ProgramRom(RomSize - 4, Filled(0x00));  // wraps past the end
    // Fills bytes 8 to 2055, so byte 7 must stay at zero: the checks below look at both sides of
    // that edge.
    cartridge.WriteSram(8, Filled(0xAB));
  }
  EXPECT_EQ(std::filesystem::file_size(dir / "cart" / "rom.bin"), RomSize);
  Cartridge again(dir / "cart");
  EXPECT_EQ(again.rom()[RomSize - 1], 0x00);
  // Of the 2048 bytes written at RomSize - 4, four fit at the end and 2044 go to the start,
  // offsets 0 to 2043. Offset 2044 is thus the first one still holding the demo ROM.
  EXPECT_EQ(again.rom()[2043], 0x00);
  EXPECT_EQ(again.rom()[2044], Cartridge::DemoRom()[2044]);
  EXPECT_EQ(again.sram()[8], 0xAB);
  EXPECT_EQ(again.sram()[7], 0x00);
}

// ---- What reached the chip ----

using testing::Host;

// One exchange with the chip and the counters it must leave. The exchange is a plain function
// pointer, so the lambdas in the table must not capture anything; whatever they need comes through
// the Host.
struct CounterCase {
  const char* name;
  void (*exchange)(Host& host);
  ChipCounters counted;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CounterCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const CounterCase& c, std::ostream* out) {
  *out << c.name;
}

// The leading :: is needed: inside orvane a plain "testing" means the project's own support
// namespace, which also supplies Host and TempDir.
class ChipCountersTest : public ::testing::TestWithParam<CounterCase> {};

TEST_P(ChipCountersTest, CountWhatArrivedWhetherOrNotTheChipTookIt) {
  EmulatorFixture f;
  ASSERT_TRUE(f.transport->Open().ok());
  Host host{*f.transport};
  GetParam().exchange(host);
  // The counters are compared as a whole, so a counter that a case leaves out of its initializer
  // must still have its default value.
  EXPECT_EQ(f.transport->model().counters(), GetParam().counted);
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, ChipCountersTest,
    ::testing::Values(CounterCase{"NothingButReadsEchoAndUnknownCodes",
                                  [](Host& host) {
                                    host.SetAddress(0);
                                    host.ReadBlock(cmdReadRom);
                                    host.ReadBlock(cmdReadSram);
                                    host.Packet(cmdEchoLoad);
                                    host.Send(cmdEchoRead, {});
                                    host.Send(0x77, {});
                                  },
                                  {}},
                      CounterCase{"RomBlocksAlsoThoseTheBusyFlashIgnored",
                                  [](Host& host) {
                                    host.SetAddress(0);
                                    host.WriteBlock(cmdWriteRom, 0x12);
                                    host.WriteBlock(cmdWriteRom, 0x34);
                                    // Nothing moves the clock after this, so the erase is still
                                    // running when the third block arrives. That block is counted
                                    // though the flash ignores it: 2 + 1 = 3.
                                    host.Packet(cmdEraseRom);
                                    host.WriteBlock(cmdWriteRom, 0x56);  // during the erase
                                  },
                                  {.rom_blocks_programmed = 3, .rom_erases_started = 1}},
                      CounterCase{"AnEraseSentDuringAnEraseIsCounted",
                                  [](Host& host) {
                                    // Both erases arrive at the same clock time, so the second
                                    // finds the first still running and is counted all the same.
                                    host.Packet(cmdEraseRom);
                                    host.Packet(cmdEraseRom);
                                  },
                                  {.rom_erases_started = 2}},
                      CounterCase{"SramBlocksAndClears",
                                  [](Host& host) {
                                    host.SetAddress(0);
                                    for (int i = 0; i < 3; ++i)
                                      host.WriteBlock(cmdWriteSram, 0x9A);
                                    host.Packet(cmdEraseSram);
                                  },
                                  {.sram_blocks_written = 3, .sram_clears = 1}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ChipCountersTest, ResetStartsTheCountAgain) {
  EmulatorFixture f;
  ASSERT_TRUE(f.transport->Open().ok());
  Host host{*f.transport};
  host.SetAddress(0);
  host.WriteBlock(cmdWriteSram, 1);
  // Leaves an erase running across the reset. The ROM block sent afterwards counts as 1, while the
  // erase, started before the reset, is not counted again.
  host.Packet(cmdEraseRom);
  f.transport->model().ResetCounters();
  EXPECT_EQ(f.transport->model().counters(), ChipCounters{});
  host.WriteBlock(cmdWriteRom, 2);
  EXPECT_EQ(f.transport->model().counters(), ChipCounters{.rom_blocks_programmed = 1});
}

// ---- Time moves only where the model is told ----

TEST(ProgrammerModelTest, ErasingIsAQueryAndSettleAppliesTheErase) {
  EmulatorFixture f;
  ProgrammerModel& model = f.transport->model();
  ASSERT_TRUE(f.transport->Open().ok());
  Host{*f.transport}.Packet(cmdEraseRom);
  f.clock.Sleep(std::chrono::seconds(49));
  EXPECT_TRUE(model.erasing());
  f.clock.Sleep(std::chrono::seconds(1));
  // Over by the clock, and asked about more than once: the ROM changes only when the model
  // settles.
  EXPECT_FALSE(model.erasing());
  EXPECT_FALSE(model.erasing());
  const auto demo = Cartridge::DemoRom();
  // No transfer has been made since the erase was sent, so the old contents are still there. In
  // the first test a block read after the 50 seconds was enough to show the erased ROM, without a
  // call to Settle.
  EXPECT_TRUE(std::equal(demo.begin(), demo.end(), f.cartridge->rom().begin()));
  EXPECT_TRUE(f.cartridge->erase_started().has_value());
  model.Settle();
  EXPECT_FALSE(f.cartridge->erase_started().has_value());
  EXPECT_EQ(std::count(f.cartridge->rom().begin(), f.cartridge->rom().end(), 0xFF), RomSize);
}

// The counterpart of the test above: with this fault, neither an hour on the clock nor Settle ends
// the erase, and reads go on giving busy data with no 0xFF in it.
TEST(ProgrammerModelTest, AStuckEraseNeverSettles) {
  FaultPlan stuck;
  stuck.Add("erase-stuck");
  EmulatorFixture f(stuck);
  ASSERT_TRUE(f.transport->Open().ok());
  Host host{*f.transport};
  host.Packet(cmdEraseRom);
  f.clock.Sleep(std::chrono::hours(1));
  f.transport->model().Settle();
  EXPECT_TRUE(f.transport->model().erasing());
  host.SetAddress(0);
  const auto block = host.ReadBlock(cmdReadRom);
  EXPECT_EQ(std::count(block.begin(), block.end(), 0xFF), 0);
}

TEST(FaultPlanTest, ParsesTheCommandLineForms) {
  // The table covers the edges of the grammar: a number must be complete and unsigned, and a kind
  // takes exactly the parts its form has. The bytes kept by a partial write may be 0 but not 2048,
  // which is a full block. The 86401 refused for replug is one second more than a day.
  const struct {
    const char* spec;
    bool accepted;
  } cases[] = {
      {"unplug@2", true},
      {"timeout@0", true},
      {"short-read@7", true},
      {"flip@0", true},
      {"echo-corrupt", true},
      {"erase-stuck", true},
      {"one-channel", true},
      {"unplug@", false},
      {"unplug@x", false},
      {"unplug@-1", false},
      {"flip@3x", false},
      {"melt@3", false},
      {"", false},
      {"@3", false},
      {"echo-corrupt@1", false},
      {"write-lie@4", true},
      {"write-lie@", false},
      {"partial-write@3:100", true},
      {"partial-write@3:0", true},
      {"partial-write@3", false},
      {"partial-write@3:2048", false},
      {"partial-write@:5", false},
      {"partial-write@3:5x", false},
      {"partial-write@3:-1", false},
      {"timeout-once@3", true},
      {"timeout-once@", false},
      {"replug@2:5", true},
      {"replug@0:0", true},
      {"replug@2", false},
      {"replug@2:", false},
      {"replug@:5", false},
      {"replug@2:5:1", false},
      {"replug@2:86401", false},
  };
  for (const auto& c : cases) {
    // A new plan for each spec, so that no verdict depends on what was added before.
    FaultPlan plan;
    EXPECT_EQ(plan.Add(c.spec), c.accepted) << c.spec;
  }
  FaultPlan plan;
  for (const char* spec : {"unplug@2", "flip@0", "short-read@4", "echo-corrupt"})
    ASSERT_TRUE(plan.Add(spec)) << spec;
  EXPECT_EQ(plan.unplug_after, 2u);
  // Thresholds that were not given stay empty, which differs from 0: "timeout@0" is a valid fault
  // that acts from the first transfer.
  EXPECT_EQ(plan.timeout_after, std::nullopt);
  EXPECT_EQ(plan.flips_at, (std::set<std::size_t>{0}));
  EXPECT_EQ(plan.short_reads_at, (std::set<std::size_t>{4}));
  EXPECT_TRUE(plan.echo_corrupt);
  EXPECT_FALSE(plan.erase_stuck);
}

// Every kind the parser takes is listed for the help, with its meaning, and nothing else is.
TEST(FaultPlanTest, TheHelpListsEveryKind) {
  std::set<std::string> names;
  for (const FaultKind& kind : FaultPlan::Kinds()) {
    std::string spec = kind.form;
    // Each placeholder made a number: "@N" and "@N:K".
    for (const char* placeholder : {"N", "K", "T"}) {
      // The search starts at the '@', so letters in the kind's name are left alone, and a form
      // without '@' is not changed at all. "partial-write@N:K" becomes "partial-write@1:K", then
      // "partial-write@1:1".
      if (const auto at = spec.find(placeholder, spec.find('@')); at != std::string::npos)
        spec.replace(at, 1, "1");
    }
    if (spec.ends_with("@ADDR"))
      spec.replace(spec.size() - 4, 4, "0x1000");
    FaultPlan plan;
    EXPECT_TRUE(plan.Add(spec)) << spec;
    EXPECT_NE(std::string(kind.meaning), "") << kind.form;
    names.insert(kind.form);
  }
  // The names are in a set, so a kind listed twice would make the count too small.
  EXPECT_EQ(names.size(), 12u);
  EXPECT_EQ(FaultPlan::Syntax(),
            "unplug@N, timeout@N, short-read@N, flip@N, echo-corrupt, erase-stuck, one-channel, "
            "write-lie@N, partial-write@N:K, timeout-once@N, replug@N:T, loose@ADDR");
}

// loose@ADDR: one bit of that byte, and nothing else, changes from read to read; its
// mirrors through the address space with it; SRAM reads never. The same run twice reads
// the same.
TEST(FaultPlanTest, ALooseByteFlickersInOneBitAndTheSameEachRun) {
  struct Case {
    const char* spec;
    std::uint32_t read_at;  // the block read, at or past the ROM's end for a mirror
    std::size_t offset;     // of the loose byte in it
  };
  // 0x1234 lies 0x234 into the block at 0x1000, and 4660 is the same address in decimal. Adding
  // RomSize reads its mirror. The last case is the final byte of a block: 0x7FF800 + 0x7FF =
  // 0x7FFFFF.
  const Case cases[] = {
      {"loose@0x1234", 0x1000, 0x234},
      {"loose@4660", 0x1000, 0x234},
      {"loose@0x1234", 0x1000 + RomSize, 0x234},
      {"loose@0x7FFFFF", 0x7FF800, 0x7FF},
  };
  for (const Case& c : cases) {
    // Two complete runs, each with its own plan and fixture, so that the flicker can be compared
    // from one run to the next.
    std::vector<std::array<std::uint8_t, BlockSize>> runs[2];
    for (auto& reads : runs) {
      FaultPlan plan;
      ASSERT_TRUE(plan.Add(c.spec)) << c.spec;
      EmulatorFixture f(plan);
      ASSERT_TRUE(f.transport->Open().ok());
      testing::Host host{*f.transport};
      for (int i = 0; i < 32; ++i) {
        // Set in each round so that all 32 reads are of the same block.
        host.SetAddress(c.read_at);
        reads.push_back(host.ReadBlock(cmdReadRom));
      }
      host.SetAddress(c.read_at % SramSize);
      const auto sram = host.ReadBlock(cmdReadSram);
      EXPECT_TRUE(std::equal(sram.begin(), sram.end(), f.cartridge->sram().begin()));
      const std::uint8_t truth = f.cartridge->rom()[(c.read_at + c.offset) % RomSize];
      // The loose bit follows from the address modulo 8: 0x1234 gives bit 4, mask 0x10, and
      // 0x7FFFFF gives bit 7, mask 0x80.
      const auto bit = static_cast<std::uint8_t>(1u << ((c.read_at + c.offset) % 8));
      std::set<std::uint8_t> seen;
      for (const auto& block : reads) {
        for (std::size_t i = 0; i < BlockSize; ++i) {
          if (i != c.offset) {
            ASSERT_EQ(block[i], f.cartridge->rom()[(c.read_at + i) % RomSize]) << c.spec;
          }
        }
        // With the loose bit masked out, the byte must equal the ROM's. Together with the two
        // distinct values required below, this shows that the bit takes both states and its
        // neighbours never change.
        EXPECT_EQ(block[c.offset] & ~bit, truth & ~bit) << c.spec;
        seen.insert(block[c.offset]);
      }
      EXPECT_EQ(seen.size(), 2u) << c.spec << ": both values of the bit are read";
    }
    // Equal read for read, not just in the set of values: a failure met with this fault can be
    // repeated.
    EXPECT_EQ(runs[0], runs[1]) << c.spec;
  }
  for (const char* bad : {"loose@", "loose@0x", "loose@12z", "loose@0x1FFFFFFFF", "loose"}) {
    FaultPlan plan;
    EXPECT_FALSE(plan.Add(bad)) << bad;
  }
}

// A fault given twice: the indexed ones hit both blocks, of two thresholds the first applies.
TEST(FaultPlanTest, AFaultGivenTwiceActsTwice) {
  FaultPlan plan;
  for (const char* spec : {"flip@3", "flip@1", "short-read@2", "short-read@4", "unplug@9",
                           "unplug@6", "timeout@8", "timeout@12"})
    ASSERT_TRUE(plan.Add(spec)) << spec;
  EXPECT_EQ(plan.unplug_after, 6u);
  EXPECT_EQ(plan.timeout_after, 8u);

  // Drives the fault logic alone, with no transport: each call below stands for one block read,
  // numbered from 0.
  FaultState state(plan);
  std::vector<std::size_t> flipped, short_reads;
  for (std::size_t i = 0; i < 6; ++i) {
    std::array<std::uint8_t, 8> data{};
    // The result is how many bytes arrived, so less than the whole buffer is a short read. The
    // buffer starts as zeros, so any other content means a flipped bit.
    if (state.AfterBlockRead(data) < data.size())
      short_reads.push_back(i);
    if (data != std::array<std::uint8_t, 8>{})
      flipped.push_back(i);
  }
  EXPECT_EQ(flipped, (std::vector<std::size_t>{1, 3}));
  EXPECT_EQ(short_reads, (std::vector<std::size_t>{2, 4}));
  EXPECT_TRUE(state.unplugged());  // after 6 transfers, not 9
  // Six transfers are fewer than the lower timeout threshold of 8.
  EXPECT_FALSE(state.silent());
}

TEST(FaultPlanTest, TransportFaultsShowWhereThePlanSays) {
  FaultPlan plan;
  plan.Add("unplug@2");
  plan.Add("one-channel");
  EmulatorFixture f(plan);
  // The open must fail when just one channel opens; the next two checks show that the write
  // channel is the missing one.
  EXPECT_FALSE(f.link.OpenProgrammer(f.console));
  EXPECT_TRUE(f.transport->read_open());
  EXPECT_FALSE(f.transport->write_open());

  FaultPlan unplug;
  unplug.Add("unplug@2");
  EmulatorFixture g(unplug);
  ASSERT_TRUE(g.link.OpenProgrammer(g.console));
  g.link.SetAddress(0);
  g.link.ReceiveBlock(cmdReadRom);
  g.link.ReceiveBlock(cmdReadRom);
  // The two reads above used up transfers 0 and 1. SetAddress is not counted, or the second read
  // would already have failed.
  EXPECT_THROW(g.link.ReceiveBlock(cmdReadRom), TransferError);
  EXPECT_FALSE(g.link.OpenProgrammer(g.console));  // gone for the rest of the run

  FaultPlan flip;
  flip.Add("flip@1");
  EmulatorFixture h(flip);
  ASSERT_TRUE(h.link.OpenProgrammer(h.console));
  h.link.SetAddress(0);
  h.link.ReceiveBlock(cmdReadRom);
  const auto flipped = h.link.ReceiveBlock(cmdReadRom);
  const auto demo = Cartridge::DemoRom();
  // Counts differing bytes in the second block, ROM offsets 2048 to 4095, because flip@1 counts
  // block reads from 0.
  int differing = 0;
  for (std::size_t i = 0; i < BlockSize; ++i)
    differing += flipped[i] != demo[2048 + i];
  EXPECT_EQ(differing, 1);
}

// The status a block read ends with, TransferStatus::Ok when it moved.
TransferStatus ReadStatus(ProgrammerLink& link) {
  // Turns the exception into a value so that a test can compare a series of reads. Exceptions of
  // other types pass through and fail the test.
  try {
    link.ReceiveBlock(cmdReadRom);
    return TransferStatus::Ok;
  } catch (const TransferError& error) {
    return error.status();
  }
}

// The two indexes count reads and writes together: the loop makes transfers 0 to 2 and loses
// number 1, and the first write below is number 3.
TEST(FaultPlanTest, TimeoutOnceLosesOneTransferAndCostsTheTimeLimit) {
  FaultPlan plan;
  plan.Add("timeout-once@1");
  plan.Add("timeout-once@3");
  EmulatorFixture f(plan);
  ASSERT_TRUE(f.link.OpenProgrammer(f.console));
  f.link.SetAddress(0);
  std::vector<TransferStatus> reads;
  for (int i = 0; i < 3; ++i)
    reads.push_back(ReadStatus(f.link));
  EXPECT_EQ(reads, (std::vector{TransferStatus::Ok, TransferStatus::Timeout, TransferStatus::Ok}));
  // The clock started at zero and the transfers that worked cost no time, so the single timeout
  // accounts for all of it.
  EXPECT_EQ(f.clock.Now(), TransferTimeLimit);
  // A written block that times out has reached the chip: only its answer was lost.
  std::array<std::uint8_t, BlockSize> zeros{};
  f.link.SetAddress(0);
  EXPECT_THROW(f.link.SendBlock(cmdWriteRom, zeros), TransferError);
  EXPECT_EQ(f.transport->model().counters().rom_blocks_programmed, 1u);
  EXPECT_EQ(f.cartridge->rom()[0], 0x00);
  f.link.SetAddress(BlockSize);
  EXPECT_NO_THROW(f.link.SendBlock(cmdWriteRom, zeros));  // the next one works
}

TEST(FaultPlanTest, ReplugIsGoneForItsTimeThenBackAsAfterPowerUp) {
  FaultPlan plan;
  plan.Add("replug@1:5");
  EmulatorFixture f(plan);
  // A real copy, because rom() is a view: the comparison near the end needs the contents from
  // before the device went away.
  const std::vector<std::uint8_t> rom(f.cartridge->rom().begin(), f.cartridge->rom().end());
  ASSERT_TRUE(f.link.OpenProgrammer(f.console));
  f.link.SetAddress(0);
  EXPECT_EQ(ReadStatus(f.link), TransferStatus::Ok);
  EXPECT_EQ(ReadStatus(f.link), TransferStatus::NoDevice);
  // One millisecond short of the 5 seconds in "replug@1:5"; the next Sleep reaches them exactly,
  // and that is already enough to open.
  f.clock.Sleep(std::chrono::milliseconds(4999));
  EXPECT_FALSE(f.transport->Open().ok());
  f.clock.Sleep(std::chrono::milliseconds(1));
  EXPECT_TRUE(f.transport->Open().ok());
  // The first read had moved the address to 2048, so 0 shows a restart. The read that follows
  // relies on it and sets no address.
  EXPECT_EQ(f.transport->model().address(), 0u);  // it starts afresh
  const auto block = f.link.ReceiveBlock(cmdReadRom);
  EXPECT_TRUE(std::equal(block.begin(), block.end(), rom.begin()));
  EXPECT_TRUE(std::equal(rom.begin(), rom.end(), f.cartridge->rom().begin()));
  // Once only: later transfers go on.
  EXPECT_EQ(ReadStatus(f.link), TransferStatus::Ok);
}

}  // namespace
}  // namespace orvane

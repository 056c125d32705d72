#include <gtest/gtest.h>

#include "emulator/EmulatorTransport.h"
#include "link/ProgrammerLink.h"
#include "tests/support/Fixture.h"

namespace orvane {
namespace {

using testing::EmulatorFixture;

std::array<std::uint8_t, BlockSize> Filled(std::uint8_t value) {
  std::array<std::uint8_t, BlockSize> block;
  block.fill(value);
  return block;
}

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
  const auto rom = f.cartridge->rom();
  EXPECT_TRUE(std::equal(rom.begin(), rom.begin() + 2048, demo.begin()));
  EXPECT_EQ(rom[0x2000], demo[0x2000] & 0x0F & 0x3C);
  EXPECT_EQ(rom[0x2800], demo[0x2800] & 0xF0);

  const std::array<std::uint8_t, PacketSize> zeros{};
  link.SendPacket(cmdEraseRom, zeros);
  // Reads during the erase never show an erased byte; writes are ignored.
  f.clock.Sleep(std::chrono::seconds(49));
  link.SetAddress(0);
  const auto busy = link.ReceiveBlock(cmdReadRom);
  EXPECT_EQ(std::count(busy.begin(), busy.end(), 0xFF), 0);
  f.clock.Sleep(std::chrono::seconds(1));
  link.SetAddress(0);
  const auto erased = link.ReceiveBlock(cmdReadRom);
  EXPECT_TRUE(std::ranges::equal(erased, Filled(0xFF)));
  EXPECT_TRUE(std::all_of(rom.begin(), rom.end(), [](auto b) { return b == 0xFF; }));
  link.SetAddress(0x10);
  link.SendBlock(cmdWriteRom, Filled(0x5A));
  EXPECT_EQ(rom[0x10], 0x5A);
}

TEST(ProgrammerModelTest, SramEchoAddressWrapAndUnknownCodes) {
  EmulatorFixture f;
  ProgrammerLink& link = f.link;
  ASSERT_TRUE(link.OpenProgrammer(f.console));
  link.SetAddress(0x1800);
  link.SendBlock(cmdWriteSram, Filled(0x11));
  link.SendBlock(cmdWriteSram, Filled(0x22));  // 0x2000 wraps to 0 in 8 KiB
  EXPECT_EQ(f.cartridge->sram()[0x1800], 0x11);
  EXPECT_EQ(f.cartridge->sram()[0], 0x22);

  // An unknown code is ignored: the next byte is taken as a command again.
  const std::uint8_t unknown = 0x77;
  f.transport->Write(std::span(&unknown, 1));
  std::array<std::uint8_t, PacketSize> packet{};
  for (std::size_t i = 0; i < PacketSize; ++i)
    packet[i] = static_cast<std::uint8_t>(i);
  link.SendPacket(cmdEchoLoad, packet);
  EXPECT_TRUE(std::ranges::equal(link.ReceivePacket(cmdEchoRead), packet));

  link.SendPacket(cmdEraseSram, std::array<std::uint8_t, PacketSize>{});
  EXPECT_TRUE(std::all_of(f.cartridge->sram().begin(), f.cartridge->sram().end(),
                          [](auto b) { return b == 0; }));
  // Reading with nothing asked for is a timeout, spent on the clock.
  const auto before = f.clock.Now();
  EXPECT_EQ(f.transport->Read(packet).status, TransferStatus::Timeout);
  EXPECT_EQ(f.clock.Now() - before, TransferTimeLimit);
}

TEST(ProgrammerModelTest, CartridgeFolderPersistsAndStartsWithTheDemoRom) {
  testing::TempDir dir;
  {
    Cartridge cartridge(dir / "cart");
    const auto rom = cartridge.rom();
    EXPECT_EQ(std::string(rom.begin() + TitleAddress, rom.begin() + TitleAddress + 20),
              "ORVANE DEMO CART    ");
    cartridge.ProgramRom(RomSize - 4, Filled(0x00));  // wraps past the end
    cartridge.WriteSram(8, Filled(0xAB));
  }
  EXPECT_EQ(std::filesystem::file_size(dir / "cart" / "rom.bin"), RomSize);
  Cartridge again(dir / "cart");
  EXPECT_EQ(again.rom()[RomSize - 1], 0x00);
  EXPECT_EQ(again.rom()[2043], 0x00);
  EXPECT_EQ(again.rom()[2044], Cartridge::DemoRom()[2044]);
  EXPECT_EQ(again.sram()[8], 0xAB);
  EXPECT_EQ(again.sram()[7], 0x00);
}

TEST(FaultPlanTest, ParsesTheCommandLineForms) {
  FaultPlan plan;
  EXPECT_TRUE(plan.Add("unplug@2"));
  EXPECT_TRUE(plan.Add("flip@0"));
  EXPECT_TRUE(plan.Add("echo-corrupt"));
  EXPECT_FALSE(plan.Add("unplug@"));
  EXPECT_FALSE(plan.Add("unplug@x"));
  EXPECT_FALSE(plan.Add("melt@3"));
  EXPECT_EQ(plan.unplug_after, 2u);
  EXPECT_EQ(plan.flip_at, 0u);
  EXPECT_TRUE(plan.echo_corrupt);
}

TEST(FaultPlanTest, TransportFaultsShowWhereThePlanSays) {
  FaultPlan plan;
  plan.Add("unplug@2");
  plan.Add("one-channel");
  EmulatorFixture f(plan);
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
  int differing = 0;
  for (std::size_t i = 0; i < BlockSize; ++i)
    differing += flipped[i] != demo[2048 + i];
  EXPECT_EQ(differing, 1);
}

}  // namespace
}  // namespace orvane

// The block map of real Verify runs against the emulator: a cartridge made to differ from the
// file in known blocks.
#include <gtest/gtest.h>

#include "commands/CancelRequested.h"
#include "map/BlockMap.h"
#include "tests/support/Fixture.h"

namespace orvane {
namespace {

using map::BlockMap;
using map::CellState;
using testing::EmulatorFixture;
using testing::Pattern;
using testing::TempDir;
using testing::WriteAll;

// What the cartridge holds in one block, against the file.
enum class Change { Flip, Erase };
struct Damage {
  std::size_t block;
  Change change;
  std::size_t bytes;  // Flip: how many bytes from the block's start
};

struct Expected {
  std::size_t block;
  CellState state;
  std::int32_t differing;
};

void Apply(std::vector<std::uint8_t>& image, const Damage& damage) {
  const std::size_t first = damage.block * BlockSize;
  for (std::size_t i = 0; i < BlockSize; ++i) {
    if (damage.change == Change::Erase)
      image[first + i] = 0xFF;
    else if (i < damage.bytes)
      image[first + i] ^= 0x01;
  }
}

struct MapOfVerify : ::testing::Test {
  void Choose(const std::vector<std::uint8_t>& bytes, EmulatorFixture& fixture) {
    const auto path = dir / "image.bin";
    WriteAll(path, bytes);
    fixture.console.open_path = path.string();
  }
  TempDir dir;
};

TEST_F(MapOfVerify, CellsShowTheBlocksMadeToDiffer) {
  // A file with no 0xFF byte, so that an erased block differs in all its bytes.
  std::vector<std::uint8_t> file = Pattern(RomSize, 3);
  for (auto& byte : file)
    byte = byte == 0xFF ? 0x00 : byte;
  const Damage damages[] = {
      {0, Change::Flip, 1},    {5, Change::Flip, 16},    {6, Change::Flip, 17},
      {70, Change::Flip, 256}, {71, Change::Flip, 2048}, {4000, Change::Erase, 0},
  };
  const Expected cells[] = {
      {0, CellState::Different, 1},    {1, CellState::Equal, 0},
      {5, CellState::Different, 16},   {6, CellState::Different, 17},
      {70, CellState::Different, 256}, {71, CellState::Different, 2048},
      {4000, CellState::Erased, 2048}, {4095, CellState::Equal, 0},
  };
  std::vector<std::uint8_t> held = file;
  for (const Damage& damage : damages)
    Apply(held, damage);
  EmulatorFixture f;
  f.cartridge->LoadRom(held);
  Choose(file, f);
  ASSERT_EQ(RunVerify(f.context), CommandResult::Mismatch);
  const CommandReport& report = f.context.report;
  ASSERT_EQ(report.blocks.size(), 4096u);
  std::int64_t total = 0;
  for (const BlockRecord& record : report.blocks)
    total += record.differing;
  EXPECT_EQ(total, report.differing);

  const BlockMap map(report, Memory::Rom);
  ASSERT_EQ(map.cells().size(), 4096u);
  for (const Expected& c : cells) {
    const map::Cell& cell = map.cells()[c.block];
    EXPECT_EQ(cell.state, c.state) << c.block;
    EXPECT_EQ(cell.differing, c.differing) << c.block;
    EXPECT_EQ(cell.color, map::CellColor(c.state, c.differing)) << c.block;
    EXPECT_EQ(report.blocks[c.block].erased, c.state == CellState::Erased) << c.block;
  }
  const std::size_t changed = std::size(damages);
  const auto equal = std::count_if(map.cells().begin(), map.cells().end(),
                                   [](const auto& cell) { return cell.state == CellState::Equal; });
  EXPECT_EQ(static_cast<std::size_t>(equal), 4096 - changed);
  EXPECT_EQ(map.first_difference(), std::optional<std::int64_t>(0));
  EXPECT_EQ(map.title(), "ROM: image.bin");
  EXPECT_EQ(map.summary(),
            std::to_string(report.differing) + " bytes differ, the first at 0x000000");
  // The bytes kept for a cell's hex diff are the cartridge's and the file's.
  ASSERT_TRUE(report.read_back && report.expected);
  EXPECT_EQ(*report.read_back, held);
  EXPECT_EQ(*report.expected, file);
}

TEST_F(MapOfVerify, BlocksAfterACancelOrAFailureAreNotReached) {
  struct Case {
    const char* fault;  // none: Cancel at the third pump
    std::size_t reached;
    CommandResult result;
  };
  const Case cases[] = {
      {nullptr, 2, CommandResult::Cancelled},  // the pass whose pump saw it reads its block
      {"unplug@3", 3, CommandResult::Failed},
  };
  for (const Case& c : cases) {
    FaultPlan plan;
    if (c.fault)
      plan.Add(c.fault);
    EmulatorFixture f(plan);
    const std::vector<std::uint8_t> file(f.cartridge->rom().begin(), f.cartridge->rom().end());
    Choose(file, f);
    if (!c.fault)
      f.console.on_pump = [](int pump) { CancelRequested = pump == 2; };
    EXPECT_EQ(RunVerify(f.context), c.result);
    CancelRequested = false;
    EXPECT_EQ(f.context.report.blocks.size(), c.reached);
    const BlockMap map(f.context.report, Memory::Rom);
    for (std::size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(map.cells()[i].state, i < c.reached ? CellState::Equal : CellState::NotReached)
          << i << (c.fault ? c.fault : " cancel");
    }
    EXPECT_EQ(map.summary(),
              "no byte differs; " + std::to_string(4096 - c.reached) + " blocks not reached");
  }
}

TEST_F(MapOfVerify, SramBlocksPastTheFileAreNotReached) {
  EmulatorFixture f;
  f.console.operation_type = Memory::Sram;
  const auto file = Pattern(3000, 8);
  f.cartridge->WriteSram(0, file);
  const std::uint8_t other[] = {0x5A};
  f.cartridge->WriteSram(2999, other);
  Choose(file, f);
  EXPECT_EQ(RunVerify(f.context), CommandResult::Mismatch);
  const BlockMap map(f.context.report, Memory::Sram);
  ASSERT_EQ(map.cells().size(), 4u);
  const CellState states[] = {CellState::Equal, CellState::Different, CellState::NotReached,
                              CellState::NotReached};
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(map.cells()[i].state, states[i]) << i;
  EXPECT_EQ(map.HoverText(1), "0x000800-0x000FFF: 1 byte differs");
  EXPECT_EQ(map.title(), "SRAM: image.bin");
}

}  // namespace
}  // namespace orvane

#include "cli/MapPng.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>

#include "map/BlockMap.h"
#include "tests/support/Fixture.h"

namespace orvane {
namespace {

// The PNG read back by libpng's own reader as 8-bit RGB.
map::Picture ReadPng(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  map::Picture picture;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return picture;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb = std::move(rgb);
  }
  png_image_free(&image);
  return picture;
}

TEST(MapPng, DecodesToThePictureDrawn) {
  const testing::TempDir dir;
  for (const Memory memory : {Memory::Rom, Memory::Sram}) {
    CommandReport report;
    report.compared_path = "game.vb";
    report.blocks.resize(3);
    report.blocks[1].differing = 40;
    report.blocks[2].erased = true;
    const map::BlockMap blocks(report, memory);
    const map::Picture drawn = map::DrawMap(blocks);
    const auto path = (dir / "map.png").string();
    ASSERT_EQ(WritePng(drawn, path), std::nullopt);
    const map::Picture read = ReadPng(path);
    EXPECT_EQ(read.width, drawn.width);
    EXPECT_EQ(read.height, drawn.height);
    EXPECT_TRUE(read.rgb == drawn.rgb);
    const map::Box cell = blocks.CellBox(1);
    EXPECT_EQ(read.At(cell.left + 2, cell.top + 2), map::CellColor(map::CellState::Different, 40));
  }
}

TEST(MapPng, AFileThatCannotBeWrittenIsSaidAndNotLeft) {
  const testing::TempDir dir;
  const map::Picture picture = map::DrawMap(map::BlockMap(CommandReport{}, Memory::Sram));
  const auto missing = dir / "no-such-folder" / "map.png";
  EXPECT_NE(WritePng(picture, missing.string()), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(missing));
  if (std::filesystem::exists("/dev/full")) {
    // A full disk: the write fails, and the device named as the target is not removed.
    EXPECT_NE(WritePng(picture, "/dev/full"), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
  }
}

}  // namespace
}  // namespace orvane

#include "map/MapPicture.h"

#include <algorithm>

#include "map/Font5x7.h"

namespace orvane::map {

namespace {

class Canvas {
 public:
  explicit Canvas(Picture& picture) : picture_(picture) {}

  void Fill(const Box& box, Rgb color) {
    const int right = std::min(box.left + box.width, picture_.width);
    const int bottom = std::min(box.top + box.height, picture_.height);
    for (int y = std::max(box.top, 0); y < bottom; ++y) {
      for (int x = std::max(box.left, 0); x < right; ++x)
        Set(x, y, color);
    }
  }

  // One line of text from (left, top), cut to `max_width` pixels.
  void Text(std::string_view text, int left, int top, int max_width) {
    const auto max_chars = static_cast<std::size_t>(std::max(max_width / kGlyphAdvance, 0));
    int x = left;
    for (const char c : FitText(text, max_chars)) {
      const Glyph& glyph = GlyphOf(c);
      for (int row = 0; row < 7; ++row) {
        for (int column = 0; column < 5; ++column) {
          if (glyph[static_cast<std::size_t>(row)] & (0x10 >> column))
            Fill({x + column * kTextScale, top + row * kTextScale, kTextScale, kTextScale}, kInk);
        }
      }
      x += kGlyphAdvance;
    }
  }

 private:
  void Set(int x, int y, Rgb color) {
    const auto at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture_.width) +
                     static_cast<std::size_t>(x)) *
                    3;
    picture_.rgb[at] = color.red;
    picture_.rgb[at + 1] = color.green;
    picture_.rgb[at + 2] = color.blue;
  }

  Picture& picture_;
};

}  // namespace

Rgb Picture::At(int x, int y) const {
  const auto at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)) *
                  3;
  return {rgb.at(at), rgb.at(at + 1), rgb.at(at + 2)};
}

Picture DrawMap(const BlockMap& map) {
  Picture picture{map.width(), map.height(), {}};
  picture.rgb.resize(static_cast<std::size_t>(picture.width) *
                     static_cast<std::size_t>(picture.height) * 3);
  Canvas canvas(picture);
  canvas.Fill({0, 0, picture.width, picture.height}, kBackground);
  const Box title = map.TitleBox();
  canvas.Text(map.title(), title.left, title.top, title.width);
  const Box summary = map.SummaryBox();
  canvas.Text(map.summary(), summary.left, summary.top, summary.width);
  const auto cells = map.cells();
  for (std::size_t i = 0; i < cells.size(); ++i)
    canvas.Fill(map.CellBox(i), cells[i].color);
  const auto legend = Legend();
  for (std::size_t i = 0; i < legend.size(); ++i) {
    const Box swatch = map.LegendSwatch(i);
    canvas.Fill(swatch, legend[i].color);
    const int left = map.LegendTextLeft();
    canvas.Text(legend[i].label, left, swatch.top, picture.width - left);
  }
  return picture;
}

}  // namespace orvane::map

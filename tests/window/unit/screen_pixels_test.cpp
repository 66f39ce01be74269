#include "platform/window/screen_pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace quilby::window {
namespace {

constexpr std::uint32_t grey = 0xAAAAAA;
constexpr std::uint32_t black = 0x000000;

// One cell painted alone, as rows of '#' (foreground) and '.' (background);
// any other colour shows as '?'.
std::vector<std::string> painted(const CellLook& look, std::uint32_t foreground,
                                 std::uint32_t background) {
  std::vector<std::uint32_t> pixels(glyph_width * glyph_height, 0x123456);
  paint_cell(look, pixels, glyph_width, 0, 0);
  std::vector<std::string> rows;
  for (int y = 0; y < glyph_height; ++y) {
    std::string row;
    for (int x = 0; x < glyph_width; ++x) {
      const std::uint32_t pixel = pixels[static_cast<std::size_t>(y * glyph_width + x)];
      row += pixel == foreground ? '#' : pixel == background ? '.' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> from_glyph(std::uint8_t byte) {
  std::vector<std::string> rows;
  for (const std::uint8_t bits : glyph_table[byte]) {
    std::string row;
    for (int x = 7; x >= 0; --x) row += ((bits >> x) & 1u) != 0 ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// The glyphs of a few bytes, drawn by hand from the font: the letter A, the
// smiling face of byte 1, the full block 219, and the blanks 0, 32 and 255.
TEST(ScreenPixels, GlyphsOfTheCodePage) {
  const std::vector<std::string> letter_a = {
      "........", "........", "........", "........", "...##...", "..#..#..",
      "..#..#..", ".#....#.", ".#....#.", ".######.", ".#....#.", ".#....#.",
      ".#....#.", ".#....#.", "........", "........"};
  EXPECT_EQ(from_glyph('A'), letter_a);
  const std::vector<std::string> face = {
      "........", "........", "........", "........", "..####..", ".#....#.",
      "#......#", "#.#..#.#", "#......#", "#.#..#.#", "#..##..#", ".#....#.",
      "..####..", "........", "........", "........"};
  EXPECT_EQ(from_glyph(1), face);
  EXPECT_EQ(from_glyph(219), std::vector<std::string>(16, "########"));
  for (const int blank : {0, 32, 255}) {
    SCOPED_TRACE(blank);
    EXPECT_EQ(from_glyph(static_cast<std::uint8_t>(blank)), std::vector<std::string>(16, "........"));
  }
}

// The attribute's colours, the blink phase, and the two cursor shapes over
// the glyph: the underline on the last two pixel rows, the block on the
// lower half.
TEST(ScreenPixels, AttributesAndCursor) {
  EXPECT_EQ(painted({{'A', 7}}, grey, black), from_glyph('A'));
  // Bright white on blue.
  EXPECT_EQ(painted({{'A', 0x1F}}, 0xFFFFFF, 0x0000AA), from_glyph('A'));
  // Blinking: the background alone in the off phase, the glyph in the on
  // phase; the blink bit is not a background colour.
  EXPECT_EQ(painted({{'A', 0x87}, false}, grey, black), std::vector<std::string>(16, "........"));
  EXPECT_EQ(painted({{'A', 0x87}, true}, grey, black), from_glyph('A'));

  std::vector<std::string> underline = from_glyph('A');
  underline[14] = underline[15] = "########";
  EXPECT_EQ(painted({{'A', 7}, true, CursorShape::underline}, grey, black), underline);
  std::vector<std::string> block = from_glyph('A');
  for (int row = 8; row < 16; ++row) block[static_cast<std::size_t>(row)] = "########";
  EXPECT_EQ(painted({{'A', 7}, true, CursorShape::block}, grey, black), block);
}

// A cell lands at its own pixels of a larger picture and touches no other.
TEST(ScreenPixels, CellAtItsPlace) {
  std::vector<std::uint32_t> pixels(screen_pixel_width * screen_pixel_height, 0x123456);
  paint_cell({{219, 7}}, pixels, screen_pixel_width, 79 * 8, 24 * 16);
  for (int y = 0; y < screen_pixel_height; ++y) {
    for (int x = 0; x < screen_pixel_width; ++x) {
      const bool inside = x >= 632 && y >= 384;
      const std::uint32_t pixel = pixels[static_cast<std::size_t>(y * screen_pixel_width + x)];
      ASSERT_EQ(pixel, inside ? grey : 0x123456u) << x << "," << y;
    }
  }
}

// The largest whole scale that fits, centred; never below 1, never above
// the largest.
TEST(ScreenPixels, Placement) {
  struct Case {
    int width, height;
    Placement expected;
  };
  const Case cases[] = {
      {640, 400, {1, 0, 0, 640, 400}},
      {1280, 800, {2, 0, 0, 1280, 800}},
      {1400, 900, {2, 60, 50, 1280, 800}},
      {1279, 2000, {1, 319, 800, 640, 400}},
      {3000, 1000, {2, 860, 100, 1280, 800}},
      {320, 200, {1, 0, 0, 640, 400}},
      // Never above the largest scale, in a window larger than the largest.
      {7680, 4800, {12, 0, 0, 7680, 4800}},
      {32767, 32767, {12, 12543, 13983, 7680, 4800}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const Placement placed = place_screen(c.width, c.height);
    EXPECT_EQ(placed, c.expected) << placed.scale << " " << placed.x << " " << placed.y;
  }
}

}  // namespace
}  // namespace quilby::window

/*
 * Paints a single cell into a picture of any pitch, and works out the scale and position of the
 * whole screen in a window.
 */
#include "platform/window/screen_pixels.h"

#include <algorithm>

namespace quilby::window {

void paint_cell(const CellLook& look, std::span<std::uint32_t> pixels, int pitch, int x, int y) {
  const Glyph& glyph = glyph_table[look.cell.character];
  const std::uint32_t foreground = foreground_of(look.cell.attribute);
  const std::uint32_t background = background_of(look.cell.attribute);
  const CursorRows cursor = cursor_rows(look.cursor);
  for (int row = 0; row < glyph_height; ++row) {
    // The cursor fills its rows across the full cell in the text's foreground colour, and still
    // shows while blinking text is hidden.
    const bool cursor_row =
        look.cursor != CursorShape::hidden && row >= cursor.first && row <= cursor.last;
    const unsigned bits = look.text_visible ? glyph[static_cast<std::size_t>(row)] : 0u;
    const auto line = static_cast<std::size_t>((y + row) * pitch + x);
    for (int column = 0; column < glyph_width; ++column) {
      const bool set = cursor_row || ((bits >> (glyph_width - 1 - column)) & 1u) != 0;
      pixels[line + static_cast<std::size_t>(column)] = set ? foreground : background;
    }
  }
}

Placement place_screen(int window_width, int window_height) {
  Placement placement;
  // A window of 1500x900 fits the screen twice both ways: scale 2, 1280x800, at x 110 and y 50. In
  // a window smaller than the screen the scale stays 1 and the offsets stop at 0, so the right and
  // bottom are cut off.
  placement.scale = std::clamp(
      std::min(window_width / screen_pixel_width, window_height / screen_pixel_height), 1, largest_scale);
  placement.width = screen_pixel_width * placement.scale;
  placement.height = screen_pixel_height * placement.scale;
  placement.x = std::max(0, (window_width - placement.width) / 2);
  placement.y = std::max(0, (window_height - placement.height) / 2);
  return placement;
}

}  // namespace quilby::window

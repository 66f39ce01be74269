// The pixels of the screen: each cell of the 80x25 grid as its 8x16 glyph
// in the colours of its attribute, the cursor drawn over its cell, and where
// the 640x400 picture lies in a window of any size. Pure, so that the
// drawing and a screenshot can both be checked against it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/screen_grid.h"
#include "platform/window/glyphs.h"

namespace quilby::window {

inline constexpr int screen_pixel_width = screen_width * glyph_width;     // 640
inline constexpr int screen_pixel_height = screen_height * glyph_height;  // 400

// 0xRRGGBB of the 16 colours of an attribute: its low four bits are the
// foreground, the next three the background, the high bit blinks the text.
inline constexpr std::array<std::uint32_t, 16> palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

constexpr std::uint32_t foreground_of(std::uint8_t attribute) { return palette[attribute & 0x0Fu]; }
constexpr std::uint32_t background_of(std::uint8_t attribute) {
  return palette[(attribute >> 4) & 0x07u];
}
constexpr bool blinks(std::uint8_t attribute) { return (attribute & 0x80u) != 0; }

// The pixel rows of the cursor in a 16-row cell: the underline is the
// bottom eighth (scan line 7 of 8), the block the lower half (4 to 7).
struct CursorRows {
  int first;
  int last;
};
constexpr CursorRows cursor_rows(CursorShape shape) {
  return shape == CursorShape::block ? CursorRows{8, 15} : CursorRows{14, 15};
}

// How one cell looks at a moment: blinking text hidden in the off phase,
// the cursor shown in its on phase.
struct CellLook {
  Cell cell;
  bool text_visible = true;   // false: a blinking character in its off phase
  CursorShape cursor = CursorShape::hidden;  // the cursor drawn over this cell now
  friend constexpr bool operator==(CellLook, CellLook) = default;
};

// Paints one cell's 8x16 pixels (0xRRGGBB) into `pixels`, a picture `pitch`
// pixels wide, at the cell's top-left pixel (x, y).
void paint_cell(const CellLook& look, std::span<std::uint32_t> pixels, int pitch, int x, int y);

// The largest window the screen is drawn in: the screen at twelve times
// its size, beyond the largest displays. Every frame is a picture of the
// whole window, so a larger one would cost gigabytes and seconds a frame,
// and past 32767 pixels the display refuses it: a window made larger is
// brought back to this size before anything more is drawn in it.
inline constexpr int largest_scale = 12;
inline constexpr int largest_window_width = screen_pixel_width * largest_scale;
inline constexpr int largest_window_height = screen_pixel_height * largest_scale;
constexpr bool beyond_largest_window(int width, int height) {
  return width > largest_window_width || height > largest_window_height;
}

// The screen in a window: the largest whole scale that fits (at least 1,
// at most largest_scale), the picture centred with black bars beside or
// above it.
struct Placement {
  int scale = 1;
  int x = 0;
  int y = 0;
  int width = screen_pixel_width;
  int height = screen_pixel_height;
  friend constexpr bool operator==(Placement, Placement) = default;
};
Placement place_screen(int window_width, int window_height);

}  // namespace quilby::window

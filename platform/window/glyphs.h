// The 8x16 bitmaps of the 256 screen characters: one byte per pixel row,
// top row first, the leftmost pixel in the high bit. Bytes 0 and 255 are
// blank, as their cells show.
#pragma once

#include <array>
#include <cstdint>

namespace quilby::window {

inline constexpr int glyph_width = 8;
inline constexpr int glyph_height = 16;

using Glyph = std::array<std::uint8_t, glyph_height>;
using GlyphTable = std::array<Glyph, 256>;

extern const GlyphTable glyph_table;

}  // namespace quilby::window

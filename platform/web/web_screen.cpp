/*
 * Turns the latest grid into two things the page can take: a painted rectangle of pixels and the
 * text of its rows. set_grid() stores the grid and marks changed rows, which take_changed_rows()
 * reports and clears. update() works out how each cell looks at the given time, compares that with
 * drawn_, what the canvas already shows, and paints the rectangle around the differences. It must
 * therefore be called as time passes, not just after a new grid, or nothing blinks.
 */
#include "platform/web/web_screen.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "platform/cp437.h"

namespace quilby::web {

namespace {

// As in the window: the cursor is on for one half period and off for the
// next, from the moment it last moved; blinking text turns at half the
// cursor's rate.
constexpr double cursor_half_period = 230;
constexpr double text_half_period = 460;

using window::glyph_height;
using window::glyph_width;

bool even_phase(double elapsed, double half_period) {
  // With a half period of 230, elapsed times from 0 up to 230 give phase 0 (on), from 230 up to
  // 460 phase 1 (off), and 460 starts the next on phase.
  return static_cast<long long>(std::floor(elapsed / half_period)) % 2 == 0;
}

std::string text_of_row(const ScreenGrid& grid, int row) {
  // Blanks are judged by the Unicode character a cell maps to, not by its byte. A row of nothing
  // but blanks brings `last` down to 0 and gives an empty string.
  int last = screen_width;
  while (last > 0 && cp437_to_unicode(grid.at(row, last).character) == U' ') --last;
  std::string text;
  for (int column = 1; column <= last; ++column) append_glyph(text, grid.at(row, column).character);
  return text;
}

}  // namespace

WebScreen::WebScreen() {
  for (int row = 1; row <= screen_height; ++row) rows_[static_cast<std::size_t>(row - 1)] = text_of_row(grid_, row);
  // Sets bits 0 to 24, so that the first take_changed_rows() reports all 25 rows, blank ones
  // included.
  changed_rows_ = (1u << screen_height) - 1;
}

void WebScreen::set_grid(const ScreenGrid& grid, double now) {
  // A cursor that moved or changed its shape shows at once.
  if (grid.cursor_row != grid_.cursor_row || grid.cursor_column != grid_.cursor_column ||
      grid.cursor_shape != grid_.cursor_shape) {
    cursor_epoch_ = now;
  }
  // The comparison needs the old cells, so grid_ is replaced only after this loop.
  for (int row = 1; row <= screen_height; ++row) {
    const auto first = ScreenGrid::index(row, 1);
    if (!std::equal(grid.cells.begin() + static_cast<std::ptrdiff_t>(first),
                    grid.cells.begin() + static_cast<std::ptrdiff_t>(first + screen_width),
                    grid_.cells.begin() + static_cast<std::ptrdiff_t>(first))) {
      rows_[static_cast<std::size_t>(row - 1)] = text_of_row(grid, row);
      changed_rows_ |= 1u << (row - 1);
    }
  }
  grid_ = grid;
}

std::uint32_t WebScreen::take_changed_rows() {
  const std::uint32_t rows = changed_rows_;
  changed_rows_ = 0;
  return rows;
}

bool WebScreen::cursor_on(double now) const {
  return grid_.cursor_shape != CursorShape::hidden &&
         even_phase(now - cursor_epoch_, cursor_half_period);
}

CellLook WebScreen::look_of(int index, double now) const {
  CellLook look;
  look.cell = grid_.cells[static_cast<std::size_t>(index)];
  // Blinking text counts from the clock's zero, so such cells turn together; the cursor counts
  // from cursor_epoch_ and has a phase of its own.
  look.text_visible = !window::blinks(look.cell.attribute) || even_phase(now, text_half_period);
  if (static_cast<std::size_t>(index) == ScreenGrid::index(grid_.cursor_row, grid_.cursor_column) &&
      cursor_on(now)) {
    look.cursor = grid_.cursor_shape;
  }
  return look;
}

Patch WebScreen::update(double now) {
  // The cells whose look changed, and the rectangle of cells they span.
  std::array<CellLook, screen_width * screen_height> looks;
  int first_row = screen_height;
  int last_row = -1;
  int first_column = screen_width;
  int last_column = -1;
  for (int index = 0; index < screen_width * screen_height; ++index) {
    // The looks are all kept, because painting the rectangle also needs the unchanged cells that
    // lie inside it.
    const CellLook look = looks[static_cast<std::size_t>(index)] = look_of(index, now);
    auto& drawn = drawn_[static_cast<std::size_t>(index)];
    if (drawn == look) continue;
    drawn = look;
    const int row = index / screen_width;
    const int column = index % screen_width;
    first_row = std::min(first_row, row);
    last_row = std::max(last_row, row);
    first_column = std::min(first_column, column);
    last_column = std::max(last_column, column);
  }
  if (last_row < 0) return {};

  // If the cells at row 3, column 10 and row 5, column 20 (from 0) changed, the rectangle is 11 by
  // 3 cells: x 80, y 48, width 88, height 48, and 16896 bytes.
  Patch patch;
  patch.x = first_column * glyph_width;
  patch.y = first_row * glyph_height;
  patch.width = (last_column - first_column + 1) * glyph_width;
  patch.height = (last_row - first_row + 1) * glyph_height;
  patch_.resize(static_cast<std::size_t>(patch.width * patch.height * 4));
  // Each cell of the rectangle painted as the window paints it, 0xRRGGBB,
  // then laid out as the canvas's bytes.
  std::array<std::uint32_t, glyph_width * glyph_height> cell{};
  for (int row = first_row; row <= last_row; ++row) {
    for (int column = first_column; column <= last_column; ++column) {
      window::paint_cell(looks[static_cast<std::size_t>(row * screen_width + column)], cell,
                         glyph_width, 0, 0);
      for (int y = 0; y < glyph_height; ++y) {
        const int line = (row - first_row) * glyph_height + y;
        auto* out = patch_.data() +
                    static_cast<std::size_t>((line * patch.width + (column - first_column) * glyph_width) * 4);
        for (int x = 0; x < glyph_width; ++x) {
          // The bytes go out in the order red, green, blue, opaque alpha: 0xAA5500 becomes AA 55
          // 00 FF.
          const std::uint32_t rgb = cell[static_cast<std::size_t>(y * glyph_width + x)];
          *out++ = static_cast<std::uint8_t>(rgb >> 16);
          *out++ = static_cast<std::uint8_t>(rgb >> 8);
          *out++ = static_cast<std::uint8_t>(rgb);
          *out++ = 0xFF;
        }
      }
    }
  }
  // Points into patch_, which the next update that finds a change overwrites and may move, so the
  // page must copy the bytes before then.
  patch.rgba = patch_.data();
  return patch;
}

}  // namespace quilby::web

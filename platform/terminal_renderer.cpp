#include "platform/terminal_renderer.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/cp437.h"
#include "platform/terminal_sequences.h"

namespace quilby {
namespace {

constexpr int window_bottom = screen_height - 1;  // rows 1 to 24 scroll; row 25 stays
constexpr Cell blank_cell{' ', normal_attribute};
static_assert(std::has_unique_object_representations_v<Cell>,
              "two cells are equal exactly when their bytes are");

// The screen's colour numbers have blue in bit 0 and red in bit 2; the
// terminal's have them the other way round.
int terminal_colour(int screen_colour) {
  return ((screen_colour & 1) << 2) | (screen_colour & 2) | ((screen_colour & 4) >> 2);
}

// One cell at the terminal's cursor, with an SGR first when its attribute
// is not the one the terminal draws with.
void append_cell(ByteString& out, Cell cell, int& pen) {
  if (pen != cell.attribute) {
    out += attribute_sgr(cell.attribute);
    pen = cell.attribute;
  }
  append_glyph(out, cell.character);
}

// Whether the `count` cells from `a` and from `b` are the same: a cell is
// its two bytes, so the runs compare as bytes.
bool same_cells(const Cell* a, const Cell* b, int count) {
  return std::memcmp(a, b, static_cast<std::size_t>(count) * sizeof(Cell)) == 0;
}

}  // namespace

ByteString attribute_sgr(std::uint8_t attribute) {
  const int foreground = terminal_colour(attribute & 7);
  const bool bright = (attribute & 8) != 0;
  const int background = terminal_colour((attribute >> 4) & 7);
  const bool blink = (attribute & 0x80) != 0;
  ByteString sgr;
  sequence::append_sgr(sgr, (bright ? 90 : 30) + foreground, 40 + background, blink);
  return sgr;
}

void TerminalRenderer::set_terminal_size(int rows, int columns) {
  if (rows <= 0 || columns <= 0) {
    // A terminal that does not tell its size is taken to be big enough.
    rows = screen_height;
    columns = screen_width;
  }
  if (rows == terminal_rows_ && columns == terminal_columns_) return;
  terminal_rows_ = rows;
  terminal_columns_ = columns;
  invalidate();
}

void TerminalRenderer::invalidate() { known_ = false; }

int TerminalRenderer::visible_rows() const { return std::min(terminal_rows_, screen_height); }
int TerminalRenderer::visible_columns() const {
  return std::min(terminal_columns_, screen_width);
}

// Moves the view, when the cursor has left it, just far enough to hold the
// cursor's cell again; a view that moves is painted afresh.
void TerminalRenderer::follow_cursor(const ScreenGrid& grid) {
  const auto follow = [](int view, int cursor, int shown, int size) {
    cursor = std::clamp(cursor, 1, size);
    if (cursor < view) view = cursor;
    if (cursor > view + shown - 1) view = cursor - shown + 1;
    return std::clamp(view, 1, size - shown + 1);
  };
  const int row = follow(view_row_, grid.cursor_row, visible_rows(), screen_height);
  const int column = follow(view_column_, grid.cursor_column, visible_columns(), screen_width);
  if (row == view_row_ && column == view_column_) return;
  view_row_ = row;
  view_column_ = column;
  invalidate();
}

void TerminalRenderer::render(const ScreenGrid& grid, ByteString& out) {
  follow_cursor(grid);
  const bool every_cell = !known_;
  if (every_cell) {
    // Clear what was there before (a shell, or the screen before a resize)
    // in the terminal's own colours, then paint every cell.
    out += sequence::clear_screen;
    cursor_visible_ = false;
    cursor_shape_ = CursorShape::hidden;
    pen_ = -1;
    cursor_row_ = 1;
    cursor_column_ = 1;
  } else if (grid.scrolls > shown_.scrolls) {
    scroll_window(grid.scrolls - shown_.scrolls, out);
  }
  for (int row = 1; row <= visible_rows(); ++row) draw_row(grid, row, every_cell, out);
  place_cursor(grid, out);
  // draw_row keeps the cells of the view; a moved view is painted afresh.
  shown_.scrolls = grid.scrolls;
  known_ = true;
}

// Moves what the terminal shows of the text window up by `lines`, as the
// grid did, so that only the rows scrolled in need drawing. When the whole
// window is new, drawing it is as cheap.
void TerminalRenderer::scroll_window(std::uint64_t lines, ByteString& out) {
  // The terminal rows that show rows of the text window.
  const int bottom = std::min(window_bottom - view_row_ + 1, visible_rows());
  if (bottom <= 0 || lines >= static_cast<std::uint64_t>(bottom)) return;
  const int n = static_cast<int>(lines);
  hide_cursor_while_drawing(out);
  // The rows scrolled in take the terminal's current background.
  if (pen_ != normal_attribute) {
    out += attribute_sgr(normal_attribute);
    pen_ = normal_attribute;
  }
  sequence::append_scroll_up(out, bottom, n);
  // Setting the region moves the cursor; address it again before drawing.
  cursor_row_ = 0;
  cursor_column_ = 0;

  const auto row_start = [this](int row) {
    return static_cast<std::ptrdiff_t>(ScreenGrid::index(row + view_row_ - 1, 1));
  };
  auto& cells = shown_.cells;
  std::copy(cells.begin() + row_start(1 + n), cells.begin() + row_start(bottom + 1),
            cells.begin() + row_start(1));
  std::fill(cells.begin() + row_start(bottom - n + 1), cells.begin() + row_start(bottom + 1),
            blank_cell);
}

// `row` counts the terminal's rows, as every column and cursor position here
// does; the view gives the grid's cell for each.
void TerminalRenderer::draw_row(const ScreenGrid& grid, int row, bool every_cell,
                                ByteString& out) {
  const int grid_row = row + view_row_ - 1;
  const Cell* const cells = &grid.at(grid_row, view_column_);
  Cell* const shown = &shown_.at(grid_row, view_column_);
  const int columns = visible_columns();
  // Most rows of a frame are as shown (a key typed changes one cell): one
  // comparison of the row's cells passes over them.
  if (!every_cell && same_cells(cells, shown, columns)) return;
  for (int column = 1; column <= columns; ++column) {
    const Cell cell = cells[column - 1];
    if (!every_cell && cell == shown[column - 1]) continue;
    move_cursor(row, column, out);
    append_cell(out, cell, pen_);
    shown[column - 1] = cell;
    // With autowrap off, the terminal's last column keeps the cursor.
    cursor_column_ = column < terminal_columns_ ? column + 1 : 0;
  }
}

// Brings the terminal cursor to a cell about to be drawn: nothing when it is
// there, the unchanged cells before it redrawn when that is shorter than
// addressing it, else CSI row ; column H.
void TerminalRenderer::move_cursor(int row, int column, ByteString& out) {
  if (cursor_row_ == row && cursor_column_ == column) return;
  if (redraw_up_to(row, column, out)) return;
  hide_cursor_while_drawing(out);
  sequence::append_cursor_address(out, row, column);
  cursor_row_ = row;
  cursor_column_ = column;
}

// Moves the cursor right along its row by drawing again the cells it passes,
// when those bytes are no more than the cursor address would be. The cells
// passed show the same in the old grid and the new one.
bool TerminalRenderer::redraw_up_to(int row, int column, ByteString& out) {
  if (cursor_row_ != row || cursor_column_ <= 0 || cursor_column_ >= column) return false;
  ByteString address;
  sequence::append_cursor_address(address, row, column);
  ByteString passed;
  int pen = pen_;
  for (int between = cursor_column_; between < column; ++between) {
    append_cell(passed, shown_.at(row + view_row_ - 1, between + view_column_ - 1), pen);
  }
  if (passed.size() > address.size()) return false;
  out += passed;
  pen_ = pen;
  cursor_column_ = column;
  return true;
}

// A visible cursor would be seen jumping about while cells are drawn away
// from it; drawing at the cursor, as typing does, needs no hiding.
void TerminalRenderer::hide_cursor_while_drawing(ByteString& out) {
  if (!cursor_visible_) return;
  out += sequence::cursor_hide;
  cursor_visible_ = false;
}

void TerminalRenderer::place_cursor(const ScreenGrid& grid, ByteString& out) {
  const int row = std::clamp(grid.cursor_row - view_row_ + 1, 1, visible_rows());
  const int column = std::clamp(grid.cursor_column - view_column_ + 1, 1, visible_columns());
  if (grid.cursor_shape == CursorShape::hidden && cursor_visible_) {
    out += sequence::cursor_hide;
    cursor_visible_ = false;
  }
  if ((cursor_row_ != row || cursor_column_ != column) && !redraw_up_to(row, column, out)) {
    sequence::append_cursor_address(out, row, column);
    cursor_row_ = row;
    cursor_column_ = column;
  }
  if (grid.cursor_shape == CursorShape::hidden) return;
  if (cursor_shape_ != grid.cursor_shape) {
    out += grid.cursor_shape == CursorShape::underline ? sequence::cursor_blinking_underline
                                                       : sequence::cursor_blinking_block;
    cursor_shape_ = grid.cursor_shape;
  }
  if (!cursor_visible_) {
    out += sequence::cursor_show;
    cursor_visible_ = true;
  }
}

}  // namespace quilby

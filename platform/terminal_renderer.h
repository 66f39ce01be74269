// Turns the screen grid into the bytes a terminal needs to show it. It keeps
// a copy of what the terminal shows and sends only the changes: cursor
// addressing, one SGR per change of attribute, every cell byte as its code
// page 437 glyph in UTF-8, a scroll region for the scrolls of the text window,
// and the cursor placed and shaped at the end. It owns no file descriptor:
// the caller writes the bytes.
#pragma once

#include "platform/byte_string.h"
#include "platform/screen_grid.h"

namespace quilby {

class TerminalRenderer {
 public:
  // The size of the terminal. The grid is drawn in its top-left 80x25; a
  // smaller terminal shows the part of the grid that holds the cursor (the
  // view follows the cursor's row and column), and the whole grid again once
  // it is big enough. A change of size forgets what is shown.
  void set_terminal_size(int rows, int columns);

  // Forgets what the terminal shows: the next frame clears the terminal and
  // paints every cell, and sets the cursor's visibility and shape again.
  void invalidate();

  // Appends to `out` the bytes that change the terminal from what it shows
  // to `grid`. Appends nothing when the terminal already shows it.
  void render(const ScreenGrid& grid, ByteString& out);

  // Where the terminal's cursor stands, 1-based, on the terminal; 0 when not
  // known (nothing drawn yet).
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }

 private:
  int visible_rows() const;
  int visible_columns() const;
  void follow_cursor(const ScreenGrid& grid);
  void scroll_window(std::uint64_t lines, ByteString& out);
  void draw_row(const ScreenGrid& grid, int row, bool every_cell, ByteString& out);
  void move_cursor(int row, int column, ByteString& out);
  bool redraw_up_to(int row, int column, ByteString& out);
  void hide_cursor_while_drawing(ByteString& out);
  void place_cursor(const ScreenGrid& grid, ByteString& out);

  int terminal_rows_ = screen_height;
  int terminal_columns_ = screen_width;
  // The grid's row and column at the terminal's top-left: the view, which
  // is the whole grid on a terminal big enough.
  int view_row_ = 1;
  int view_column_ = 1;

  // What the terminal shows: the cells of the view (those outside it are
  // not kept) and the scrolls; meaningful only while `known_`.
  ScreenGrid shown_{};
  bool known_ = false;
  int pen_ = -1;  // the attribute the terminal draws with; -1 when not one of ours
  int cursor_row_ = 0;
  int cursor_column_ = 0;  // 0: not known, address before the next cell
  bool cursor_visible_ = false;
  CursorShape cursor_shape_ = CursorShape::hidden;  // hidden: no shape set yet
};

// The SGR sequence for a display attribute: the colour numbers of the
// screen's palette (blue 1, green 2, red 4) mapped to the terminal's, bit 3
// as the bright foreground, bits 4 to 6 the background and bit 7 blink.
// Attribute 7 is "ESC [ 0 ; 37 ; 40 m".
ByteString attribute_sgr(std::uint8_t attribute);

}  // namespace quilby

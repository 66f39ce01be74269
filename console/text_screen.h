// The text screen as data: the 80x25 grid of cells with its cursor. Rows 1
// to 24 are the text window, which wraps and scrolls; row 25 below it holds
// only the function-key line. It knows nothing of streams, the printer or
// the terminal: the Console decides what comes here, the platform shows it.
#pragma once

#include <cstdint>

#include "platform/screen_grid.h"

namespace quilby {

class TextScreen {
 public:
  static constexpr int width = screen_width;
  static constexpr int rows = screen_height;
  static constexpr int window_top = 1;
  static constexpr int window_bottom = rows - 1;
  static constexpr int tab_width = 8;  // the tab stops, for the screen and the line editor alike

  // `draws_key_line`: whether the function-key line appears on row 25. It
  // does not while the standard output is redirected; it is still switched
  // on and off there. Never inlined: start is cold code, which fills a grid cell by cell.
  [[gnu::noinline]] explicit TextScreen(bool draws_key_line) : draws_key_line_(draws_key_line) {}

  // A character in the cell of the cursor, which moves on (to column 81 at
  // the end of a row). A full row makes a new line first.
  void put(std::uint8_t c) {
    if (cursor_column_ > width) new_line();
    grid_.at(cursor_row_, cursor_column_) = {c, text_attribute_};
    ++cursor_column_;
  }
  // Column 1 of the next row; at the bottom of the window the window
  // scrolls. From row 25 the line goes to the window's bottom row.
  void new_line();
  // A byte of the control table, or any other byte as a character, as
  // put_char draws it without the echo coding; the bell is left to the
  // owner. Returns the blanks that a tab wrote.
  int write(std::uint8_t byte);
  // The command 8 of the echo coding: one cell left, blanked; nothing in
  // column 1.
  void rub_out();
  // The text window and row 25 cleared (row 25 shows the function-key line
  // while it is on), the cursor at the top.
  void clear();

  bool key_line_shown() const { return key_line_shown_; }
  void toggle_key_line();

  // Messages are written at the cursor without moving it; only their line
  // ends do.
  void put_message(std::uint8_t c);
  void end_message_line();

  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  void set_cursor(int row, int column) {
    cursor_row_ = row;
    cursor_column_ = column;
  }
  void set_cursor_shape(CursorShape shape) { grid_.cursor_shape = shape; }

  // Every new line made so far, so that long output can be shown once per
  // screenful.
  std::uint64_t new_lines() const { return new_lines_; }

  const ScreenGrid& grid() const { return grid_; }
  ScreenGrid& grid() { return grid_; }
  // The grid with the cursor placed on the cell where it is seen: on the
  // last cell of a full row, and after a message being written.
  const ScreenGrid& frame();

 private:
  int tab();
  void cursor_right();
  void cursor_left();
  void draw_key_line();
  void blank_row(int row, std::uint8_t attribute);

  ScreenGrid grid_;
  int cursor_row_ = window_top;
  int cursor_column_ = 1;
  std::uint8_t text_attribute_ = normal_attribute;
  std::uint8_t fill_attribute_ = normal_attribute;
  bool draws_key_line_;
  bool key_line_shown_ = false;
  int message_column_ = 0;  // 0: no message in progress
  std::uint64_t new_lines_ = 0;
};

}  // namespace quilby

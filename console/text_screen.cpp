/*
 * Applies printed bytes, control codes and messages to a grid of character cells. A byte given to
 * write() either moves the cursor or is drawn by put(), and a full row leaves the cursor at column
 * 81, so the wrap waits for the next character. Scrolling happens in new_line(), which messages
 * share although they keep a column of their own. Cursor moves change only this class's fields
 * until frame() copies them into the grid.
 */
#include "console/text_screen.h"

#include <algorithm>

#include "console/control_code.h"

namespace quilby {

namespace {

constexpr int key_cell_width = 8;

}  // namespace

void TextScreen::new_line() {
  cursor_column_ = 1;
  // Row 25 lies below the window, so a new line there scrolls at once and leaves the cursor on row
  // 24.
  if (cursor_row_ == rows) cursor_row_ = window_bottom;
  if (cursor_row_ == window_bottom) {
    auto* window = &grid_.at(window_top, 1);
    // Rows 2 to 24 move to rows 1 to 23. The ranges overlap, which a front-to-back copy allows
    // because the target starts before the source.
    std::copy(window + width, window + width * (window_bottom - window_top + 1), window);
    std::fill_n(&grid_.at(window_bottom, 1), width, Cell{' ', fill_attribute_});
    ++grid_.scrolls;
  } else {
    ++cursor_row_;
  }
  ++new_lines_;
}

int TextScreen::write(std::uint8_t byte) {
  switch (static_cast<ControlCode>(byte)) {
    case ControlCode::tab:
      return tab();
    case ControlCode::line_feed:
    case ControlCode::carriage_return:
      new_line();
      break;
    case ControlCode::home:
      set_cursor(window_top, 1);
      break;
    case ControlCode::clear:
      clear();
      break;
    case ControlCode::right:
      cursor_right();
      break;
    case ControlCode::left:
      cursor_left();
      break;
    case ControlCode::up:
      cursor_row_ = std::max(cursor_row_ - 1, window_top);
      break;
    case ControlCode::down:
      cursor_row_ = std::min(cursor_row_ + 1, window_bottom);
      break;
    default:
      put(byte);
      break;
  }
  return 0;
}

// Blanks to the next stop (columns 9, 17, ... 73 and the full row's 81), at
// least one.
int TextScreen::tab() {
  int blanks = 0;
  // Drawing comes before the test, so a cursor already on a stop goes on to the next: column 9
  // gives 8 blanks, column 80 gives 1. From column 81 put() wraps first, and 8 blanks land on the
  // next row.
  do {
    put(' ');
    ++blanks;
  } while ((cursor_column_ - 1) % tab_width != 0);
  return blanks;
}

// Cursor moves never scroll: at the window's edges they stop.
void TextScreen::cursor_right() {
  if (cursor_column_ < width) {
    ++cursor_column_;
  } else if (cursor_row_ < window_bottom) {
    ++cursor_row_;
    cursor_column_ = 1;
  } else {
    cursor_column_ = width;
  }
}

void TextScreen::cursor_left() {
  if (cursor_column_ > 1) {
    // Column 81 goes to 80, the last cell.
    cursor_column_ = std::min(cursor_column_ - 1, width);
  } else if (cursor_row_ > window_top) {
    --cursor_row_;
    cursor_column_ = width;
  }
}

void TextScreen::rub_out() {
  if (cursor_column_ == 1) return;
  --cursor_column_;
  grid_.at(cursor_row_, cursor_column_) = {' ', text_attribute_};
}

void TextScreen::clear() {
  std::fill(&grid_.at(window_top, 1), &grid_.at(window_bottom, width) + 1, Cell{' ', fill_attribute_});
  if (key_line_shown_) {
    draw_key_line();
  } else {
    blank_row(rows, fill_attribute_);
  }
  set_cursor(window_top, 1);
}

void TextScreen::toggle_key_line() {
  key_line_shown_ = !key_line_shown_;
  draw_key_line();
}

// Ten cells of eight columns, each the key's number and its label; no key
// has a text in this program, so the labels are blank.
void TextScreen::draw_key_line() {
  if (!draws_key_line_) return;
  if (!key_line_shown_) {
    blank_row(rows, fill_attribute_);
    return;
  }
  blank_row(rows, text_attribute_);
  Cell* row = &grid_.at(rows, 1);
  for (int key = 1; key <= width / key_cell_width; ++key) {
    Cell* cell = row + (key - 1) * key_cell_width;
    // Key 10 takes two cells, "1" in column 73 and "0" in column 74.
    if (key >= 10) (cell++)->character = static_cast<std::uint8_t>('0' + key / 10);
    cell->character = static_cast<std::uint8_t>('0' + key % 10);
  }
}

void TextScreen::blank_row(int row, std::uint8_t attribute) {
  std::fill_n(&grid_.at(row, 1), width, Cell{' ', attribute});
}

void TextScreen::put_message(std::uint8_t c) {
  // A message starts at the cursor's column and then counts its own, up to 81 like the cursor.
  if (message_column_ == 0) message_column_ = cursor_column_;
  if (message_column_ > width) {
    new_line();
    message_column_ = 1;
  }
  grid_.at(cursor_row_, message_column_++) = {c, text_attribute_};
}

void TextScreen::end_message_line() {
  new_line();
  message_column_ = 0;
}

const ScreenGrid& TextScreen::frame() {
  grid_.cursor_row = cursor_row_;
  grid_.cursor_column = std::min(message_column_ != 0 ? message_column_ : cursor_column_, width);
  return grid_;
}

}  // namespace quilby

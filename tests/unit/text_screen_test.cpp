// The text screen on its own: where the cursor is seen, the function-key
// line, and messages written at the cursor.
#include "console/text_screen.h"

#include <gtest/gtest.h>

#include "support/grid_text.h"

namespace quilby {
namespace {

using testing::row_text;

constexpr const char* key_line = "1       2       3       4       5       6       7       8       9       10";

// A full row leaves the cursor in column 81; it is seen on the row's last
// cell. A message in progress shows it after the message.
TEST(TextScreen, FramePlacesTheCursorWhereItIsSeen) {
  TextScreen screen(true);
  screen.set_cursor(4, 80);
  screen.put('x');
  EXPECT_EQ(screen.cursor_column(), 81);
  EXPECT_EQ(screen.frame().cursor_row, 4);
  EXPECT_EQ(screen.frame().cursor_column, 80);

  screen.set_cursor(6, 3);
  for (char c : std::string_view("Hit")) screen.put_message(static_cast<std::uint8_t>(c));
  EXPECT_EQ(screen.cursor_column(), 3);
  EXPECT_EQ(screen.frame().cursor_column, 6);
  screen.end_message_line();
  EXPECT_EQ(row_text(screen.grid(), 6), "  Hit");
  EXPECT_EQ(screen.frame().cursor_row, 7);
  EXPECT_EQ(screen.frame().cursor_column, 1);
}

// Without the key line drawn (a redirected output), it is still switched:
// the next toggle clears a row it never drew, and clearing the screen
// leaves row 25 alone while it is on.
TEST(TextScreen, KeyLineDrawnOrOnlySwitched) {
  for (const bool draws : {true, false}) {
    SCOPED_TRACE(draws);
    TextScreen screen(draws);
    screen.grid().at(25, 40).character = '#';
    screen.toggle_key_line();
    EXPECT_TRUE(screen.key_line_shown());
    EXPECT_EQ(row_text(screen.grid(), 25), draws ? key_line : std::string(39, ' ') + "#");
    screen.clear();
    EXPECT_EQ(row_text(screen.grid(), 25), draws ? key_line : std::string(39, ' ') + "#");
    screen.toggle_key_line();
    EXPECT_FALSE(screen.key_line_shown());
    EXPECT_EQ(row_text(screen.grid(), 25), draws ? "" : std::string(39, ' ') + "#");
    screen.clear();
    EXPECT_EQ(row_text(screen.grid(), 25), "");
  }
}

// New lines are counted, scrolls of the window too; row 25 is never
// scrolled, and a new line from it lands on the window's bottom row.
TEST(TextScreen, NewLinesAndScrolls) {
  TextScreen screen(true);
  screen.set_cursor(25, 5);
  screen.put('k');
  screen.set_cursor(23, 1);
  screen.put('a');
  screen.new_line();
  screen.new_line();
  EXPECT_EQ(screen.new_lines(), 2u);
  EXPECT_EQ(screen.grid().scrolls, 1u);
  EXPECT_EQ(row_text(screen.grid(), 22), "a");
  EXPECT_EQ(row_text(screen.grid(), 25), "    k");
  screen.set_cursor(25, 1);
  screen.new_line();
  EXPECT_EQ(screen.cursor_row(), 24);
  EXPECT_EQ(screen.grid().scrolls, 2u);
}

}  // namespace
}  // namespace quilby

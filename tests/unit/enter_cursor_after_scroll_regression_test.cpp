// Regression: Enter on a line whose last byte stands in column 80 of the
// bottom row, with the cursor elsewhere in the line. Moving to the end of
// the line puts the cursor past column 80, which shows it at column 1 of
// the next row and scrolls the window; the cursor must then go back to the
// cell where Enter found it, which has moved up one row with the scroll.
// It went back to the same row and column instead: one row too low, so the
// output after the entry began a row further down.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/line_editor.h"
#include "support/fake_platform.h"
#include "support/recording_runtime.h"
#include "support/scripted_keys.h"

namespace quilby {
namespace {

std::string row_text(const Console& console, int row) {
  std::string text;
  for (int column = 1; column <= Console::width; ++column) {
    text += static_cast<char>(console.screen().grid().at(row, column).character);
  }
  return text;
}

TEST(EnterCursorAfterScrollRegression, CursorGoesBackToTheCellThatMovedUp) {
  struct Case {
    const char* name;
    int start_column;   // where the line begins on the bottom row
    int typed;          // bytes typed before Home
    int cursor_column;  // the cursor's column when Enter is pressed
  };
  // In each case one byte inserted at the start makes the line end in
  // column 80; the cursor then stands one place after the start.
  const Case cases[] = {
      {"a line of the whole row", 1, 79, 2},
      {"a line after a prompt", 26, 54, 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    Console console(platform, {});
    testing::RecordingRuntime runtime;
    testing::ScriptedKeys keys(console);
    LineEditor editor(console, keys, runtime);
    console.screen().set_cursor(TextScreen::window_bottom, c.start_column);

    // One key at each wait.
    for (int i = 0; i < c.typed; ++i) keys.add_group({character_key('x')});
    keys.add_group({named_key(KeyId::home)});
    keys.add_group({named_key(KeyId::insert)});
    keys.add_group({character_key('y')});
    keys.add_group({character_key(13)});
    const TypedLine line = editor.read_line();

    std::string typed(static_cast<std::size_t>(c.typed) + 1, 'x');
    typed.front() = 'y';
    EXPECT_EQ(line.view(), typed);
    // The line ended in column 80 of the bottom row: the move to its end at
    // Enter scrolled the window once, and the line now stands a row higher.
    EXPECT_EQ(console.screen().grid().scrolls, 1u);
    EXPECT_EQ(row_text(console, TextScreen::window_bottom - 1).substr(static_cast<std::size_t>(c.start_column - 1)),
              std::string(line.view()));
    EXPECT_EQ(console.screen().cursor_row(), TextScreen::window_bottom - 1);
    EXPECT_EQ(console.screen().cursor_column(), c.cursor_column);
  }
}

}  // namespace
}  // namespace quilby

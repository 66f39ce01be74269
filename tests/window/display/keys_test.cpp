// The key table through real X key events: a few rows of every family,
// typed text in code page 437, and no key typed twice (a Ctrl or Alt
// combination, or the keypad, never also arrives as its text).
#include <gtest/gtest.h>

#include "window/display/display_harness.h"

namespace quilby::display {
namespace {

// Drives the editor's key handling through tables of cases. Each table runs in one window session,
// so cursor shape, lock keys and the bell count carry over from case to case; Esc and a relative
// bell count keep the cases apart. A case sends its strokes, rings a closing bell with Ctrl+G,
// then compares row 3, the cursor and the number of bells with its table row. The last test leaves
// the tables and follows one entry through the key line and on to two answers.
struct Case {
  const char* name;
  // xdotool key names; an entry that begins with '=' is text typed as such.
  std::vector<std::string> strokes;
  // Trailing blanks may be written here, though the comparison drops them; the column then tells
  // whether they were typed.
  std::string line;         // the row of the entry after the prompt
  // Counted from 1 in cells, not UTF-8 bytes. The prompt takes 24 cells, so an empty line has the
  // cursor at 25 and "2.75" puts it at 29.
  int column;               // the cursor's column
  const char* shape;        // the cursor's shape
  // Leaves out the bell of the closing Ctrl+G, which run_cases adds itself.
  int bells;                // bells rung by the strokes
};

// Each case starts from an empty line (Esc erases it) and ends with Ctrl+G,
// whose bell shows that every stroke before it was taken.
void run_cases(const std::vector<Case>& cases) {
  // A failed ASSERT returns from this function, so the cases after it in the table are not run.
  WindowSession session;
  ASSERT_TRUE(session.waits_at_prompt(3)) << session.last().screen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.key({"Escape"});
    // The underline is part of the condition because the case before may have ended in insert
    // mode, with a block cursor.
    ASSERT_TRUE(session.wait_until([](const Frame& frame) {
      return frame.row(3) == prompt_shown && frame.cursor_column == 25 &&
             frame.cursor_shape == "underline";
    })) << session.last().screen();
    // The count runs on through the session, so each case measures from here.
    const int bells_before = session.last().bells;
    for (const std::string& stroke : c.strokes) {
      if (stroke.starts_with("=")) {
        session.type(stroke.substr(1));
      } else {
        session.key({stroke});
      }
    }
    session.key({"ctrl+g"});
    // With 2 bells so far and a case of 4, the target is 2 + 4 + 1 = 7.
    const int bells = bells_before + c.bells + 1;
    // At least, not exactly: a surplus bell ends the wait at once and is reported by the exact
    // comparison below.
    const bool reached = session.wait_until([&](const Frame& frame) { return frame.bells >= bells; });
    const std::string expected_row = prompt + c.line;
    // Frame::row drops trailing blanks, so the expected row must too. "12345   " is compared as
    // "12345", and an empty line loses the prompt's own last blank. The prompt has other
    // characters, so the search always finds one.
    const std::string expected = expected_row.substr(0, expected_row.find_last_not_of(' ') + 1);
    // Row, column and shape must agree in one and the same frame. If the bells never came, the
    // second wait is skipped.
    ASSERT_TRUE(reached && session.wait_until([&](const Frame& frame) {
      return frame.row(3) == expected && frame.cursor_column == c.column &&
             frame.cursor_shape == c.shape;
    })) << session.last().screen() << "bells " << session.last().bells << " of " << bells;
    EXPECT_EQ(session.last().bells, bells);
    EXPECT_EQ(session.last().row(4), "");
  }
}

// Caps Lock is pressed twice so that it is off again for the cases that follow. A keypad key that
// also arrived as text would lengthen "12.5" and move the cursor past 29.
TEST(WindowKeys, CharactersAndText) {
  run_cases({
      {"digits and a point", {"=2.75"}, "2.75", 29, "underline", 0},
      {"Shift for capitals, Caps Lock as well", {"=aB", "Caps_Lock", "=c", "Caps_Lock", "=d"}, "aBCd", 29,
       "underline", 0},
      {"accented text as code page 437", {"eacute"}, "\u00e9", 26, "underline", 0},
      {"Ctrl+A and Ctrl+Z insert their glyphs", {"ctrl+a", "ctrl+z"}, "\u263a\u2192", 27, "underline", 0},
      {"Ctrl+Space is a blank", {"=1", "ctrl+space", "=2"}, "1 2", 28, "underline", 0},
      {"keypad digits with Num Lock, never twice", {"KP_1", "KP_2", "KP_Decimal", "KP_5"}, "12.5", 29,
       "underline", 0},
      {"keypad operators", {"KP_Subtract", "KP_Add", "KP_Multiply", "KP_Divide"}, "-+*/", 29,
       "underline", 0},
  });
}

// Columns follow from the 25 of an empty line. In "abc  def" two word steps left reach the "a" at
// 25 and one right reaches the "d" at 25 + 5 = 30; Tab after five characters fills up to eight, so
// the cursor stands at 33.
TEST(WindowKeys, EditingKeys) {
  run_cases({
      {"Home, then overwrite", {"=1234", "Home", "=9"}, "9234", 26, "underline", 0},
      {"Ins, then insert", {"=1234", "Home", "Insert", "=9"}, "91234", 26, "block", 0},
      {"Ctrl+R toggles insert too", {"=12", "Left", "ctrl+r", "=x"}, "1x2", 27, "block", 0},
      {"Left ends insert mode", {"=12", "Insert", "Left"}, "12", 26, "underline", 0},
      {"Backspace keeps it", {"=12", "Insert", "BackSpace"}, "1", 26, "block", 0},
      {"Ctrl+H is Backspace", {"=123", "ctrl+h"}, "12", 27, "underline", 0},
      {"Del", {"=123", "Home", "Delete"}, "23", 25, "underline", 0},
      {"End", {"=123", "Home", "End"}, "123", 28, "underline", 0},
      {"Ctrl+K and Ctrl+N", {"=123", "ctrl+k", "ctrl+n"}, "123", 28, "underline", 0},
      {"Ctrl+Left and Ctrl+Right by word", {"=abc  def", "ctrl+Left", "ctrl+Left", "ctrl+Right"},
       "abc  def", 30, "underline", 0},
      {"Ctrl+B and Ctrl+F by word", {"=abc  def", "ctrl+b", "ctrl+b", "ctrl+f"}, "abc  def", 30,
       "underline", 0},
      {"Ctrl+End cuts", {"=12345", "Home", "Right", "Right", "ctrl+End"}, "12", 27, "underline", 0},
      {"Ctrl+E cuts", {"=12345", "Left", "Left", "ctrl+e"}, "123", 28, "underline", 0},
      {"Right at the end types a blank", {"=12", "Right", "=3"}, "12 3", 29, "underline", 0},
      {"Ctrl+\\ and Ctrl+] move", {"=12", "ctrl+bracketright", "ctrl+bracketright", "ctrl+backslash"},
       "12", 26, "underline", 0},
      {"Tab to the next multiple of eight", {"=12345", "Tab"}, "12345   ", 33, "underline", 0},
      {"Esc erases, Ctrl+U as well", {"=123", "Escape", "=45", "ctrl+u", "=6"}, "6", 26, "underline", 0},
      {"keypad without Num Lock: Home, Left, Del", {"=123", "KP_Home", "KP_Right", "KP_Delete"}, "13",
       26, "underline", 0},
  });
}

// In the rows that ring, every key without "=" counts for one bell. In the silent rows nothing on
// the screen changes, so only the bell of Ctrl+G shows that the keys have been handled.
TEST(WindowKeys, BellsAndKeysWithoutEffect) {
  run_cases({
      {"Up, Down, PgUp, PgDn", {"=1", "Up", "Down", "Prior", "Next"}, "1", 26, "underline", 4},
      {"Ctrl+Home, Ctrl+PgDn, Ctrl+PgUp", {"ctrl+Home", "ctrl+Next", "ctrl+Prior"}, "", 25,
       "underline", 3},
      {"Ctrl+L, Ctrl+^, Ctrl+_", {"ctrl+l", "ctrl+6", "ctrl+minus"}, "", 25, "underline", 3},
      {"Shift+Tab and Ctrl+2", {"shift+Tab", "ctrl+2"}, "", 25, "underline", 2},
      {"Alt with a letter, a digit, minus, equals: no text",
       {"=1", "alt+x", "alt+1", "alt+minus", "alt+equal", "alt+shift+q"}, "1", 26, "underline", 5},
      {"Shift, Ctrl and Alt with function keys",
       {"shift+F1", "ctrl+F10", "alt+F3", "shift+F12", "ctrl+F11", "alt+F12"}, "", 25, "underline",
       6},
      {"F1 to F12 do nothing", {"=1", "F1", "F5", "F12"}, "1", 26, "underline", 0},
      {"discarded keys", {"=1", "ctrl+Up", "KP_Begin", "alt+BackSpace", "ctrl+alt+a", "Menu"}, "1", 26,
       "underline", 0},
      {"modifier and lock keys alone", {"=1", "shift", "ctrl", "alt", "Caps_Lock", "Caps_Lock"}, "1",
       26, "underline", 0},
  });
}

// Ctrl+T shows the function-key line on row 25, and hides it again; Enter
// and the keypad's Enter accept the line.
TEST(WindowKeys, KeyLineAndEnter) {
  WindowSession session;
  ASSERT_TRUE(session.waits_at_prompt(3));
  session.type("1.5");
  session.key({"ctrl+t"});
  std::string key_line;
  // Each label fills 8 cells, a digit with 7 blanks or "10" with 6, so ten labels make the full 80
  // columns.
  for (int key = 1; key <= 10; ++key) key_line += std::to_string(key) + std::string(key < 10 ? 7 : 6, ' ');
  ASSERT_TRUE(session.wait_for_row(25, key_line.substr(0, key_line.find_last_not_of(' ') + 1)))
      << session.last().screen();
  // Showing the key line must leave the entry and the cursor alone: 25 plus three characters is
  // 28.
  EXPECT_EQ(session.last().row(3), prompt + "1.5");
  EXPECT_EQ(session.last().cursor_column, 28);
  session.key({"ctrl+t"});
  ASSERT_TRUE(session.wait_for_row(25, ""));
  session.key({"KP_Enter"});
  // An accepted entry moves the prompt four rows down, from 3 to 7, with the answer between them
  // on row 5.
  ASSERT_TRUE(session.waits_at_prompt(7)) << session.last().screen();
  EXPECT_EQ(session.last().row(5), std::string(28, ' ') + " 1 HOURS,   30 MINUTES,   0 SECONDS");
  session.type("2");
  // The main Enter key this time, to be compared with the keypad's above: entry on row 7, answer
  // on 9, prompt on 11.
  session.key({"Return"});
  ASSERT_TRUE(session.waits_at_prompt(11)) << session.last().screen();
  EXPECT_EQ(session.last().row(9), std::string(28, ' ') + " 2 HOURS,   0 MINUTES,   0 SECONDS");
}

}  // namespace
}  // namespace quilby::display

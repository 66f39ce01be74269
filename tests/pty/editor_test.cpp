// The line editor on a real terminal: its keys as each kind of terminal sends
// them, the echo and its wrap over rows, the cursor cell and its shape, and
// what the input statement leaves on the screen.
#include <gtest/gtest.h>
#include <vterm.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "pty/pty_harness.h"
#include "pty/program_screen.h"

namespace {

using quilby::pty::Keyboard;
using quilby::pty::name;
using quilby::pty::on;
using quilby::pty::Options;
using quilby::pty::prompt;
using quilby::pty::prompt_shown;
using quilby::pty::Session;
using quilby::pty::Stroke;
using quilby::pty::title;
using quilby::pty::waits_at_prompt;

constexpr int underline = VTERM_PROP_CURSORSHAPE_UNDERLINE;
constexpr int block = VTERM_PROP_CURSORSHAPE_BLOCK;

constexpr Keyboard both_keyboards[] = {Keyboard::legacy, Keyboard::kitty};

// The result line: the two empty items of the first zones, then the numbers.
std::string whole_hours_row(const std::string& hours) {
  return std::string(28, ' ') + " " + hours + " HOURS,   0 MINUTES,   0 SECONDS";
}

std::string repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Waits until the editor waits for a key with the cursor shown on this cell.
bool cursor_waits_at(Session& session, int row, int column) {
  return session.wait_until([&] {
    return session.cursor_visible() && session.cursor_row() == row &&
           session.cursor_column() == column;
  });
}

// Text typed key by key, or one key.
using Input = std::variant<std::string, Stroke>;

void enter(Session& session, const std::vector<Input>& inputs) {
  for (const Input& input : inputs) {
    if (const auto* text = std::get_if<std::string>(&input)) {
      session.type(*text);
    } else {
      session.press(std::get<Stroke>(input));
    }
  }
}

// Enters each input and waits until the program has handled it: Up, which
// only rings, follows it, and its bell comes after the input's effect. A
// lone ESC must have nothing after it for a while, so under legacy Esc is
// not followed; it must come last.
int enter_one_by_one(Session& session, const std::vector<Input>& inputs) {
  int markers = 0;
  for (const Input& input : inputs) {
    enter(session, {input});
    const auto* stroke = std::get_if<Stroke>(&input);
    if (stroke != nullptr && *stroke == Stroke::escape && session.keyboard() == Keyboard::legacy) {
      EXPECT_EQ(&input, &inputs.back()) << "a legacy Esc must be the last key";
      continue;
    }
    const int bells = session.bells();
    session.press(Stroke::up);
    if (!session.wait_until([&] { return session.bells() > bells; })) {
      ADD_FAILURE() << "no bell after the marker\n" << session.screen();
    }
    ++markers;
  }
  return markers;
}

// Keys on a line typed after the first prompt (row 3, from column 25), what
// the row and the cursor show then, and the hours that Enter gives for the
// line so made.
TEST(PtyEditor, EditingKeys) {
  struct Case {
    const char* name;
    std::vector<Input> keys;
    std::string row;
    int cursor_column;
    int shape;
    std::string hours;
  };
  const std::string thirty = "123456789012345678901234567890";
  const Case cases[] = {
      {"overwrite at the start", {"1234", Stroke::home, "9"}, prompt + "9234", 26, underline, "9234"},
      {"insert at the start", {"1234", Stroke::home, Stroke::insert, "9"}, prompt + "91234", 26, block,
       "91234"},
      {"Left ends insert mode", {"1234", Stroke::insert, Stroke::left, "9"}, prompt + "1239", 29,
       underline, "1239"},
      {"Backspace keeps insert mode",
       {"1234", Stroke::left, Stroke::left, Stroke::insert, Stroke::backspace, "9"},
       prompt + "1934", 27, block, "1934"},
      {"Right at the end appends a blank", {"12", Stroke::right, "3"}, prompt + "12 3", 29, underline,
       "123"},
      {"Backspace at the start takes the byte under the cursor", {"123", Stroke::home, Stroke::backspace},
       prompt + "23", 25, underline, "23"},
      {"Backspace on an empty line", {Stroke::backspace}, prompt_shown, 25, underline, "0"},
      {"Tab at position 0 gives 8 blanks", {Stroke::tab, "5"}, prompt + "        5", 34, underline, "5"},
      {"Tab at position 5 gives 3 blanks", {"12345", Stroke::tab, "6"}, prompt + "12345   6", 34,
       underline, "123456"},
      {"Tab in overwrite mode replaces bytes", {"123456789", Stroke::home, Stroke::right, Stroke::tab},
       prompt + "1       9", 33, underline, "19"},
      {"Esc erases a line of 30 bytes", {thirty, Stroke::escape}, prompt_shown, 25, underline, "0"},
  };
  for (const Keyboard keyboard : both_keyboards) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name(keyboard)) + ": " + c.name);
      Session session(on(keyboard));
      ASSERT_TRUE(waits_at_prompt(session, 3));
      const int markers = enter_one_by_one(session, c.keys);
      ASSERT_TRUE(session.wait_until([&] {
        return session.row(3) == c.row && session.cursor_shape() == c.shape &&
               session.cursor_visible() && session.cursor_row() == 3 &&
               session.cursor_column() == c.cursor_column;
      })) << session.screen() << "cursor " << session.cursor_row() << "," << session.cursor_column()
          << " shape " << session.cursor_shape();
      EXPECT_EQ(session.bells(), markers);
      session.type("\r");
      ASSERT_TRUE(waits_at_prompt(session, 7));
      EXPECT_EQ(session.row(5), whole_hours_row(c.hours));
    }
  }
}

// Word moves over "abc  def": right stops on the first byte of the next
// word, left on the first byte of the word before.
TEST(PtyEditor, WordMoves) {
  struct Step {
    Input key;
    int cursor_column;
  };
  const Step steps[] = {
      {Stroke::ctrl_left, 30}, {Stroke::ctrl_left, 25}, {Stroke::ctrl_left, 25},
      {Stroke::ctrl_right, 30}, {Stroke::ctrl_right, 33}, {Stroke::ctrl_right, 33},
      {"\x02", 30},  // Ctrl+B
      {"\x02", 25},
      {"\x06", 30},  // Ctrl+F
      {"\x06", 33},
  };
  for (const Keyboard keyboard : both_keyboards) {
    SCOPED_TRACE(name(keyboard));
    Session session(on(keyboard));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.type("abc  def");
    ASSERT_TRUE(cursor_waits_at(session, 3, 33)) << session.screen();
    int step = 0;
    for (const Step& s : steps) {
      SCOPED_TRACE("step " + std::to_string(++step));
      // A bell marks that the key before it has been handled.
      const int bells = session.bells();
      enter(session, {s.key, Stroke::up});
      ASSERT_TRUE(session.wait_until([&] { return session.bells() == bells + 1; }));
      EXPECT_TRUE(cursor_waits_at(session, 3, s.cursor_column))
          << "cursor at column " << session.cursor_column();
      EXPECT_EQ(session.row(3), prompt + "abc  def");
    }
  }
}

// A line of 100 bytes from column 25 runs to column 44 of the next row;
// Home and End go to its first cell and after its last.
TEST(PtyEditor, LongLineWrapsOntoTheNextRow) {
  const std::string line = repeated("1234567890", 10);
  for (const Keyboard keyboard : both_keyboards) {
    SCOPED_TRACE(name(keyboard));
    Session session(on(keyboard));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.type(line);
    ASSERT_TRUE(cursor_waits_at(session, 4, 45)) << session.screen();
    EXPECT_EQ(session.row(3), prompt + line.substr(0, 56));
    EXPECT_EQ(session.row(4), line.substr(56));
    session.press(Stroke::home);
    EXPECT_TRUE(cursor_waits_at(session, 3, 25)) << session.screen();
    session.press(Stroke::end);
    EXPECT_TRUE(cursor_waits_at(session, 4, 45)) << session.screen();
    EXPECT_EQ(session.row(3), prompt + line.substr(0, 56));
    EXPECT_EQ(session.row(4), line.substr(56));
  }
}

// The line holds 255 bytes: the 256th rings and is not added, and typing
// over a byte inside the full line still works. Enter with the cursor back
// on the first row makes the new line there, inside the typed text, and what
// follows overwrites it.
TEST(PtyEditor, FullLine) {
  const std::string line = std::string(254, '0') + "5";
  for (const Keyboard keyboard : both_keyboards) {
    SCOPED_TRACE(name(keyboard));
    Session session(on(keyboard));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.type(line);
    // 56 bytes on row 3, 80 on rows 4 and 5, 39 on row 6.
    ASSERT_TRUE(cursor_waits_at(session, 6, 40)) << session.screen();
    EXPECT_EQ(session.row(6), std::string(38, '0') + "5");
    EXPECT_EQ(session.bells(), 0);

    session.type("6");
    ASSERT_TRUE(session.wait_until([&] { return session.bells() == 1; }));
    EXPECT_TRUE(cursor_waits_at(session, 6, 40));
    EXPECT_EQ(session.row(6), std::string(38, '0') + "5");
    EXPECT_EQ(session.row(7), "");

    session.press(Stroke::home);
    session.type("1");
    ASSERT_TRUE(cursor_waits_at(session, 3, 26)) << session.screen();
    EXPECT_EQ(session.row(3), prompt + "1" + std::string(55, '0'));
    EXPECT_EQ(session.bells(), 1);

    // 1 and 253 zeros and 5 is too large for a Single.
    session.type("\r");
    ASSERT_TRUE(waits_at_prompt(session, 7));
    EXPECT_EQ(session.row(3), prompt + "1" + std::string(55, '0'));
    EXPECT_EQ(session.row(4), std::string(80, '0'));
    EXPECT_EQ(session.row(5), "Overflow" + std::string(72, '0'));
    EXPECT_EQ(session.row(6), "Redo from start" + std::string(23, '0') + "5");
  }
}

// A line whose last byte falls in column 80 shows the cursor at column 1 of
// the next row; on the bottom row of the window that scrolls it. From the
// seventh prompt on, every prompt stands on row 24. Enter makes its new line
// from the row the cursor was shown on.
TEST(PtyEditor, LastByteInColumn80) {
  const std::string line = std::string(55, '0') + "7";  // 56 bytes from column 25
  struct Case {
    const char* name;
    int passes_before;
    int entry_row;  // where the prompt and the line stand once the cursor is after it
    std::vector<std::pair<int, std::string>> rows_after_enter;
  };
  const Case cases[] = {
      {"inside the window", 0, 3,
       {{3, prompt + line}, {4, ""}, {5, ""}, {6, whole_hours_row("7")}, {7, ""}, {8, prompt_shown}}},
      // The prompt on row 24; the line scrolls up to row 23, and each new
      // line after Enter scrolls again.
      {"at the bottom of the window", 6, 23,
       {{19, prompt + line}, {20, ""}, {21, ""}, {22, whole_hours_row("7")}, {23, ""}, {24, prompt_shown}}},
  };
  for (const Keyboard keyboard : both_keyboards) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name(keyboard)) + ": " + c.name);
      Session session(on(keyboard));
      ASSERT_TRUE(waits_at_prompt(session, 3));
      for (int pass = 1; pass <= c.passes_before; ++pass) {
        session.type(std::to_string(pass) + "\r");
        ASSERT_TRUE(waits_at_prompt(session, std::min(3 + 4 * pass, 24))) << "pass " << pass;
      }
      session.type(line);
      ASSERT_TRUE(cursor_waits_at(session, c.entry_row + 1, 1)) << session.screen();
      EXPECT_EQ(session.row(c.entry_row), prompt + line);
      EXPECT_EQ(session.row(c.entry_row + 1), "");
      if (c.passes_before > 0) {
        EXPECT_EQ(session.row(c.entry_row - 2), whole_hours_row(std::to_string(c.passes_before)));
      } else {
        EXPECT_EQ(session.row(1), title);
      }
      EXPECT_EQ(session.row(25), "");

      session.type("\r");
      const int last = c.rows_after_enter.back().first;
      ASSERT_TRUE(waits_at_prompt(session, last));
      for (const auto& [row, text] : c.rows_after_enter) EXPECT_EQ(session.row(row), text) << "row " << row;
      EXPECT_EQ(session.row(25), "");
    }
  }
}

// Ctrl+T shows the function key line on row 25 and clears it again; the line
// and the cursor stay. New lines never scroll the key line.
TEST(PtyEditor, KeyLineToggle) {
  std::string key_line;
  for (int key = 1; key <= 9; ++key) key_line += std::to_string(key) + "       ";
  key_line += "10";
  for (const Keyboard keyboard : both_keyboards) {
    SCOPED_TRACE(name(keyboard));
    Session session(on(keyboard));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.type("12");
    ASSERT_TRUE(cursor_waits_at(session, 3, 27));

    session.type("\x14");
    ASSERT_TRUE(session.wait_for_row(25, key_line)) << session.screen();
    EXPECT_TRUE(cursor_waits_at(session, 3, 27));
    EXPECT_EQ(session.row(3), prompt + "12");
    EXPECT_EQ(session.colours(25, 1), std::make_pair(7, 0));

    session.type("\x14");
    ASSERT_TRUE(session.wait_for_row(25, "")) << session.screen();
    EXPECT_TRUE(cursor_waits_at(session, 3, 27));
    EXPECT_EQ(session.row(3), prompt + "12");

    session.type("\x14");
    ASSERT_TRUE(session.wait_for_row(25, key_line)) << session.screen();
    session.type("3\r");
    ASSERT_TRUE(waits_at_prompt(session, 7));
    EXPECT_EQ(session.row(5), whole_hours_row("123"));
    EXPECT_EQ(session.row(25), key_line);
    EXPECT_EQ(session.bells(), 0);
  }
}

// Keys that only ring, and F1 that does nothing: the line stays as it was.
TEST(PtyEditor, KeysWithoutUse) {
  struct Case {
    const char* name;
    Input key;
    int bells;
  };
  const Case cases[] = {
      {"Up", Stroke::up, 1},         {"Down", Stroke::down, 1}, {"PgUp", Stroke::page_up, 1},
      {"F1", Stroke::f1, 0},         {"Alt+X", Stroke::alt_x, 1},
      {"Ctrl+G", std::string("\x07"), 1},
  };
  for (const Keyboard keyboard : both_keyboards) {
    SCOPED_TRACE(name(keyboard));
    Session session(on(keyboard));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    std::string line;
    int bells = 0;
    char digit = '1';
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // The digit typed after the key shows that the key has been handled.
      line += digit;
      enter(session, {c.key, std::string(1, digit++)});
      ASSERT_TRUE(session.wait_for_row(3, prompt + line)) << session.screen();
      bells += c.bells;
      EXPECT_EQ(session.bells(), bells);
      EXPECT_TRUE(cursor_waits_at(session, 3, 25 + static_cast<int>(line.size())));
    }
  }
}

// What the input statement leaves on the screen for a good entry, a bad one
// and one too large, with the prompt on row 3.
TEST(PtyEditor, InputStatementRows) {
  struct Case {
    const char* typed;
    std::vector<std::string> rows;  // rows 3 onwards
    int prompt_row;
  };
  const Case cases[] = {
      {"2.75",
       {prompt + "2.75", "", std::string(28, ' ') + " 2 HOURS,   45 MINUTES,   0 SECONDS", "", prompt_shown},
       7},
      {"abc", {prompt + "abc", "", "Redo from start", prompt_shown, ""}, 6},
      {"1E39", {prompt + "1E39", "", "Overflow", "Redo from start", prompt_shown}, 7},
      {"2.5%", {prompt + "2.5%", "", "Type mismatch", "Redo from start", prompt_shown}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Session session;
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.type(std::string(c.typed) + "\r");
    ASSERT_TRUE(waits_at_prompt(session, c.prompt_row));
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(session.row(3 + static_cast<int>(i)), c.rows[i]) << "row " << 3 + i;
    }
    EXPECT_EQ(session.cursor_shape(), underline);
  }
}

}  // namespace

// Script tests of the line editor: these keys in, this line and this screen
// out, on the fake platform with a real Console.
#include "console/line_editor.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/key_source.h"
#include "support/fake_platform.h"
#include "support/grid_text.h"
#include "support/recording_runtime.h"
#include "support/scripted_keys.h"

namespace quilby {
namespace {

// ---------------------------------------------------------------------------
// The rig: a fake platform, a Console, a run-time stand-in that records how
// the program ended, and the keys: a script for the keyboard, the fake's
// standard input for a redirected one.

using testing::ProgramEnded;
using testing::RecordingRuntime;
using testing::ScriptedKeys;

// A key script: characters are typed one at a time, each when the editor
// waits for a key; {Name} is a key by name; [ ... ] is typed ahead, all of
// it waiting at once.
Key named(std::string_view name) {
  struct Name {
    std::string_view name;
    Key key;
  };
  static const Name names[] = {
      {"Enter", character_key(13)},
      {"Tab", character_key(9)},
      {"BS", character_key(8)},
      {"Esc", character_key(27)},
      {"Ins", named_key(KeyId::insert)},
      {"Del", named_key(KeyId::del)},
      {"Home", named_key(KeyId::home)},
      {"End", named_key(KeyId::end)},
      {"PgUp", named_key(KeyId::page_up)},
      {"Up", named_key(KeyId::up)},
      {"Down", named_key(KeyId::down)},
      {"Left", named_key(KeyId::left)},
      {"Right", named_key(KeyId::right)},
      {"F1", named_key(KeyId::f1)},
      {"C-Left", named_key(KeyId::left, modifier::ctrl)},
      {"C-Right", named_key(KeyId::right, modifier::ctrl)},
      {"C-End", named_key(KeyId::end, modifier::ctrl)},
      {"C-Up", named_key(KeyId::up, modifier::ctrl)},
      {"A-X", {KeyId::alt_character, 'X', modifier::alt}},
  };
  if (name.size() == 2 && name[0] == '^') return character_key(static_cast<std::uint8_t>(name[1] - '@'));
  if (name.size() > 1 && name[0] == '#') {
    return character_key(static_cast<std::uint8_t>(std::stoi(std::string(name.substr(1)))));
  }
  for (const Name& n : names) {
    if (n.name == name) return n.key;
  }
  ADD_FAILURE() << "no key named " << name;
  return named_key(KeyId::unknown);
}

std::vector<std::vector<Key>> parse_script(std::string_view script) {
  std::vector<std::vector<Key>> groups;
  bool ahead = false;
  for (std::size_t i = 0; i < script.size(); ++i) {
    Key key;
    if (script[i] == '[') {
      ahead = true;
      groups.emplace_back();
      continue;
    }
    if (script[i] == ']') {
      ahead = false;
      continue;
    }
    if (script[i] == '{') {
      const std::size_t end = script.find('}', i);
      key = named(script.substr(i + 1, end - i - 1));
      i = end;
    } else {
      key = character_key(static_cast<std::uint8_t>(script[i]));
    }
    if (ahead) {
      groups.back().push_back(key);
    } else {
      groups.push_back({key});
    }
  }
  return groups;
}

constexpr std::string_view prompt_text = "Enter hours as decimal: ";

// The keys of the keyboard come from a script, or from the fake's keyboard
// through the real key wait.
enum class Keyboard : std::uint8_t { script, platform };

struct Rig {
  explicit Rig(ConsoleSetup setup = {}, Keyboard from = Keyboard::script,
               InputLineEnds line_ends = InputLineEnds::carriage_return)
      : console(platform, setup),
        keyboard(console),
        platform_keyboard(console, platform, runtime),
        input(console, platform, line_ends),
        editor(console,
               setup.input_redirected    ? static_cast<KeySource&>(input)
               : from == Keyboard::script ? static_cast<KeySource&>(keyboard)
                                          : platform_keyboard,
               runtime) {
    platform.input_console = !setup.input_redirected;
    platform.output_console = !setup.output_redirected;
    console.set_runtime(&runtime);
  }

  Rig(ConsoleSetup setup, InputLineEnds line_ends) : Rig(setup, Keyboard::script, line_ends) {}

  // Each wait for a key delivers the next group of the script.
  void keys(std::string_view script) {
    for (auto& group : parse_script(script)) keyboard.add_group(std::move(group));
  }

  // The prompt on `row`, leaving the cursor after it, as the input
  // statement does.
  void prompt(int row) {
    console.screen().set_cursor(row, 1);
    console.put_text(prompt_text);
  }

  std::string read() {
    const TypedLine line = editor.read_line();
    return std::string(line.view());
  }

  // What the user saw at each wait for a key.
  const std::vector<ScreenGrid>& frames() const { return keyboard.frames; }

  FakePlatform platform;
  RecordingRuntime runtime;
  Console console;
  ScriptedKeys keyboard;
  KeyboardKeys platform_keyboard;
  InputKeys input;
  LineEditor editor;
};

std::string trimmed(std::string text) {
  return text.erase(text.find_last_not_of(' ') + 1);
}

// The characters of a row from `from` on, trailing blanks dropped.
using testing::row_text;

std::string repeated(std::string_view pattern, int count) {
  std::string text;
  while (static_cast<int>(text.size()) < count) text += pattern;
  return text.substr(0, static_cast<std::size_t>(count));
}

struct Cell2 {
  int row;
  int column;
  friend bool operator==(Cell2, Cell2) = default;
};

std::ostream& operator<<(std::ostream& out, Cell2 c) {
  return out << "(" << c.row << "," << c.column << ")";
}

Cell2 cursor_of(const Console& console) { return {console.screen().cursor_row(), console.screen().cursor_column()}; }
Cell2 cursor_of(const ScreenGrid& shown) { return {shown.cursor_row, shown.cursor_column}; }

// ---------------------------------------------------------------------------
// Typing and editing a line after the prompt on row 3 (the line begins in
// column 25), typed at normal speed.

TEST(LineEditor, EditingKeys) {
  struct Case {
    const char* what;
    std::string keys;
    std::string line;
    int cursor_column;  // on row 3, after Enter
    int bells = 0;
  };
  const Case cases[] = {
      {"a number", "2.75{Enter}", "2.75", 29},
      {"overwrite after Home", "1234{Home}9{Enter}", "9234", 26},
      {"insert after Home", "1234{Home}{Ins}9{Enter}", "91234", 26},
      {"insert in the middle", "abcd{Left}{Left}{Ins}XY{Enter}", "abXYcd", 29},
      {"Left ends insert mode", "123{Ins}{Left}x{Enter}", "12x", 28},
      {"Home ends insert mode", "12{Ins}{Home}x{Enter}", "x2", 26},
      {"Ctrl+J ends insert mode", "12{Left}{Ins}{^J}x{Enter}", "1x", 27},
      {"Backspace keeps insert mode", "123{Left}{Left}{Ins}{BS}x{Enter}", "x23", 26},
      {"Del keeps insert mode", "123{Home}{Ins}{Del}x{Enter}", "x23", 26},
      {"Right at the end types a blank", "12{Right}3{Enter}", "12 3", 29},
      {"Right inside the line", "abc{Home}{Right}{Right}X{Enter}", "abX", 28},
      {"Left at the start", "{Left}a{Enter}", "a", 26},
      {"Backspace at the start", "123{Home}{BS}{Enter}", "23", 25},
      {"Backspace inside", "abcd{Left}{BS}{Enter}", "abd", 27},
      {"Backspace on an empty line", "{BS}{Enter}", "", 25},
      {"Del", "1234{Home}{Del}{Enter}", "234", 25},
      {"Del at the end", "12{Del}{Enter}", "12", 27},
      {"Ctrl+End cuts at the cursor", "1234{Home}{Right}{C-End}{Enter}", "1", 26},
      {"Ctrl+E cuts at the cursor", "1234{Left}{Left}{^E}{Enter}", "12", 27},
      {"End", "1234{Home}{End}5{Enter}", "12345", 30},
      {"Ctrl+K and Ctrl+N", "1234{^K}{^N}5{Enter}", "12345", 30},
      {"Esc", "abc{Esc}d{Enter}", "d", 26},
      {"Ctrl+U", "abc{^U}{Enter}", "", 25},
      {"Tab at 0", "{Tab}x{Enter}", "        x", 34},
      {"Tab at 5", "abcde{Tab}x{Enter}", "abcde   x", 34},
      {"Tab overwrites", "abcdefghijkl{Home}{Tab}{Enter}", "        ijkl", 33},
      {"Tab inserts", "ab{Home}{Ins}{Tab}{Enter}", "        ab", 33},
      {"word right over two blanks", "abc  def{Home}{C-Right}X{Enter}", "abc  Xef", 31},
      {"word right then left", "abc  def{Home}{C-Right}{C-Left}X{Enter}", "Xbc  def", 26},
      {"word left from inside a word", "abc  def{Left}{Left}{^B}X{Enter}", "abc  Xef", 31},
      {"word right stops at the end", "abc  def{Home}{^F}{^F}X{Enter}", "abc  defX", 34},
      {"words split by punctuation", "1.5e3{Home}{C-Right}X{Enter}", "1.Xe3", 28},
      {"keys that ring", "ab{Up}{Down}{PgUp}{A-X}{^G}{^L}c{Enter}", "abc", 28, 6},
      {"F1 and Ctrl+Up do nothing", "ab{F1}{C-Up}c{Enter}", "abc", 28},
      {"253 is discarded", "a{#253}b{Enter}", "ab", 27},
      {"254 is a character", "a{#254}b{Enter}", "a\xFE" "b", 28},
      {"Ctrl+A is a character", "12{^A}3{Enter}", "12\x01" "3", 29},
      {"byte 255 in the line", "ab{#255}c{Home}{End}{Enter}", "ab\xFF" "c", 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.prompt(3);
    rig.keys(c.keys);
    EXPECT_EQ(rig.read(), c.line);
    // The line stands right after the prompt; nothing else is left there.
    EXPECT_EQ(row_text(rig.console.screen().grid(), 3), trimmed(std::string(prompt_text) + c.line));
    EXPECT_EQ(row_text(rig.console.screen().grid(), 4), "");
    EXPECT_EQ(cursor_of(rig.console), (Cell2{3, c.cursor_column}));
    EXPECT_EQ(rig.platform.bells, c.bells);
    EXPECT_EQ(rig.console.screen().grid().cursor_shape, CursorShape::hidden);
    EXPECT_EQ(rig.console.echo(), EchoModes::none);
  }
}

// Esc on a long line clears every cell of it and puts the cursor where the
// line began.
TEST(LineEditor, EscClearsTheCells) {
  Rig rig;
  rig.prompt(3);
  rig.keys("[" + repeated("x", 30) + "]{Esc}{Enter}");
  EXPECT_EQ(rig.read(), "");
  const std::vector<ScreenGrid>& frames = rig.frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(row_text(frames[1], 3, 25), repeated("x", 30));
  EXPECT_EQ(cursor_of(frames[1]), (Cell2{3, 55}));
  EXPECT_EQ(row_text(frames[2], 3), "Enter hours as decimal:");
  EXPECT_EQ(cursor_of(frames[2]), (Cell2{3, 25}));
}

// ---------------------------------------------------------------------------
// What the user sees while the editor waits: the cursor on the cell of the
// position, underlined in overwrite mode and a block in insert mode.

TEST(LineEditor, CursorWhileWaiting) {
  Rig rig;
  rig.prompt(3);
  rig.keys("12{Ins}3{Left}{Ins}{Ins}{BS}{Enter}");
  EXPECT_EQ(rig.read(), "13");
  struct Frame {
    Cell2 cursor;
    CursorShape shape;
  };
  const Frame expected[] = {
      {{3, 25}, CursorShape::underline},  // before 1
      {{3, 26}, CursorShape::underline},  // before 2
      {{3, 27}, CursorShape::underline},  // before Ins
      {{3, 27}, CursorShape::block},      // before 3
      {{3, 28}, CursorShape::block},      // before Left
      {{3, 27}, CursorShape::underline},  // Left ended insert mode
      {{3, 27}, CursorShape::block},      // Ins
      {{3, 27}, CursorShape::underline},  // Ins again
      {{3, 26}, CursorShape::underline},  // Backspace, before Enter
  };
  const std::vector<ScreenGrid>& frames = rig.frames();
  ASSERT_EQ(frames.size(), std::size(expected));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cursor_of(frames[i]), expected[i].cursor);
    EXPECT_EQ(frames[i].cursor_shape, expected[i].shape);
  }
  EXPECT_EQ(rig.console.screen().grid().cursor_shape, CursorShape::hidden);
}

// ---------------------------------------------------------------------------
// Lines over more than one row.

// 100 bytes from column 25: columns 25 to 80 of the first row and 1 to 44 of
// the second. Home goes back to column 25, Right steps over the row end and
// Left back.
TEST(LineEditor, LineOverTwoRows) {
  const std::string text = repeated("0123456789", 100);
  Rig rig;
  rig.prompt(3);
  rig.keys("[" + text + "]{Home}[" + repeated("\x1c", 56) + "]{Left}{Enter}");
  EXPECT_EQ(rig.read(), text);
  const std::vector<ScreenGrid>& frames = rig.frames();
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(row_text(frames[1], 3), std::string(prompt_text) + text.substr(0, 56));
  EXPECT_EQ(row_text(frames[1], 4), text.substr(56));
  EXPECT_EQ(cursor_of(frames[1]), (Cell2{4, 45}));
  EXPECT_EQ(cursor_of(frames[2]), (Cell2{3, 25}));  // Home
  EXPECT_EQ(cursor_of(frames[3]), (Cell2{4, 1}));   // 56 times Right
  EXPECT_EQ(cursor_of(frames[4]), (Cell2{3, 80}));  // Left
  EXPECT_EQ(row_text(frames[4], 4), text.substr(56));
  EXPECT_EQ(cursor_of(rig.console), (Cell2{3, 80}));
}

// The byte typed into column 80 leaves the cursor on column 1 of the next
// row; on the window's bottom row that scrolls the window.
TEST(LineEditor, LastByteInColumn80) {
  struct Case {
    const char* what;
    int prompt_row;
    int line_row;  // where the line stands afterwards
    std::uint64_t scrolls;
  };
  const Case cases[] = {
      {"inside the window", 5, 5, 0},
      {"on the bottom row", 24, 23, 1},
  };
  const std::string text = repeated("abcdefgh", 56);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.prompt(c.prompt_row);
    rig.keys(text + "{Enter}");
    EXPECT_EQ(rig.read(), text);
    EXPECT_EQ(row_text(rig.console.screen().grid(), c.line_row), std::string(prompt_text) + text);
    EXPECT_EQ(row_text(rig.console.screen().grid(), c.line_row + 1), "");
    EXPECT_EQ(cursor_of(rig.frames().back()), (Cell2{c.line_row + 1, 1}));
    EXPECT_EQ(cursor_of(rig.console), (Cell2{c.line_row + 1, 1}));
    EXPECT_EQ(rig.console.screen().grid().scrolls, c.scrolls);
  }
}

// A prompt that fills its row: the line starts at column 1 of the next row.
TEST(LineEditor, StartAfterAFullRow) {
  struct Case {
    const char* what;
    int prompt_row;
    int line_row;
    std::uint64_t scrolls;
  };
  const Case cases[] = {
      {"inside the window", 3, 4, 0},
      {"on the bottom row", 24, 24, 1},
  };
  const std::string full_row = repeated("P", 80);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.console.screen().set_cursor(c.prompt_row, 1);
    rig.console.put_text(full_row);
    ASSERT_EQ(rig.console.screen().cursor_column(), 81);
    rig.keys("ab{Home}{Enter}");
    EXPECT_EQ(rig.read(), "ab");
    EXPECT_EQ(row_text(rig.console.screen().grid(), c.line_row - 1), full_row);
    EXPECT_EQ(row_text(rig.console.screen().grid(), c.line_row), "ab");
    EXPECT_EQ(cursor_of(rig.frames().front()), (Cell2{c.line_row, 1}));
    EXPECT_EQ(cursor_of(rig.console), (Cell2{c.line_row, 1}));
    EXPECT_EQ(rig.console.screen().grid().scrolls, c.scrolls);
  }
}

// ---------------------------------------------------------------------------
// The limit of 255 bytes.

TEST(LineEditor, FullLine) {
  struct Case {
    const char* what;
    std::string keys;  // after a full line of 255 'a'
    std::string line;
    int bells;
  };
  const std::string full = repeated("a", 255);
  const Case cases[] = {
      {"the 256th byte", "x", full, 1},
      {"overwriting inside", "{Home}y", "y" + full.substr(1), 0},
      {"inserting", "{Home}{Ins}y", full, 1},
      {"overwriting past the end", "{Left}bc", full.substr(1) + "b", 1},
      {"Tab at the end", "{Tab}", full, 1},
      {"Right at the end", "{Right}", full, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.prompt(3);
    rig.keys("[" + full + "]" + c.keys + "{Enter}");
    EXPECT_EQ(rig.read(), c.line);
    EXPECT_EQ(rig.platform.bells, c.bells);
    // 56 + 80 + 80 + 39 cells.
    const ScreenGrid& grid = rig.console.screen().grid();
    EXPECT_EQ(row_text(grid, 3, 25), c.line.substr(0, 56));
    EXPECT_EQ(row_text(grid, 4), c.line.substr(56, 80));
    EXPECT_EQ(row_text(grid, 5), c.line.substr(136, 80));
    EXPECT_EQ(row_text(grid, 6), c.line.substr(216));
  }
}

// ---------------------------------------------------------------------------
// Typed-ahead keys go in as runs of up to 16, each inserted whole or refused
// whole.

TEST(LineEditor, TypedAheadRuns) {
  struct Case {
    const char* what;
    std::string burst;  // typed into a line of 240 bytes in insert mode
    int length;
    int bells;
  };
  const Case cases[] = {
      // 16 do not fit and are refused; the 4 after them go in.
      {"typed ahead", "[" + repeated("x", 20) + "]", 244, 1},
      // One at a time: 15 go in, 5 ring.
      {"typed one by one", repeated("x", 20), 255, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.prompt(3);
    rig.keys("[" + repeated("a", 240) + "]{Ins}" + c.burst + "{Enter}");
    EXPECT_EQ(static_cast<int>(rig.read().size()), c.length);
    EXPECT_EQ(rig.platform.bells, c.bells);
  }
}

// A burst is drawn once: no frame shows part of it.
TEST(LineEditor, BurstIsOneFrame) {
  Rig rig;
  rig.prompt(3);
  rig.keys("[" + repeated("ab", 80) + "]{Enter}");
  EXPECT_EQ(rig.read(), repeated("ab", 80));
  const std::vector<ScreenGrid>& frames = rig.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(row_text(frames[0], 3), "Enter hours as decimal:");
  EXPECT_EQ(row_text(frames[1], 3, 25), repeated("ab", 56));
  EXPECT_EQ(row_text(frames[1], 4), repeated("ab", 80).substr(56, 24));
  EXPECT_EQ(cursor_of(frames[1]), (Cell2{4, 25}));
}

// ---------------------------------------------------------------------------
// The function-key line.

TEST(LineEditor, KeyLineToggle) {
  Rig rig;
  rig.prompt(3);
  rig.keys("ab{^T}c{^T}{Enter}");
  EXPECT_EQ(rig.read(), "abc");
  const std::vector<ScreenGrid>& frames = rig.frames();
  ASSERT_EQ(frames.size(), 6u);
  const std::string key_line =
      "1       2       3       4       5       6       7       8       9       10";
  EXPECT_EQ(row_text(frames[2], 25), "");
  EXPECT_EQ(row_text(frames[3], 25), key_line);
  EXPECT_EQ(cursor_of(frames[3]), (Cell2{3, 27}));
  EXPECT_EQ(row_text(frames[3], 3), "Enter hours as decimal: ab");
  EXPECT_EQ(row_text(frames[4], 25), key_line);
  EXPECT_EQ(row_text(frames[5], 25), "");
  EXPECT_EQ(cursor_of(frames[5]), (Cell2{3, 28}));
  EXPECT_EQ(row_text(rig.console.screen().grid(), 3), "Enter hours as decimal: abc");
  EXPECT_FALSE(rig.console.screen().key_line_shown());
}

// ---------------------------------------------------------------------------
// The break: Ctrl+C in the line, or the break key during the wait.

TEST(LineEditor, Break) {
  struct Case {
    const char* what;
    std::string keys;
    std::string typed_ahead;
    bool break_pending;
    Cell2 cursor;
  };
  const Case cases[] = {
      // Ctrl+C moves the cursor after the typed text first.
      {"Ctrl+C", "1234{Home}{Right}{^C}", "", false, {3, 29}},
      // The break key ends the program at once, with the cursor where it is
      // and the keys typed ahead untouched.
      {"break key", "", "12", true, {3, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig({}, c.break_pending ? Keyboard::platform : Keyboard::script);
    rig.prompt(3);
    rig.keys(c.keys);
    rig.runtime.break_requested = c.break_pending;
    rig.platform.type(c.typed_ahead);
    try {
      rig.read();
      ADD_FAILURE() << "read_line returned";
    } catch (const ProgramEnded& ended) {
      EXPECT_EQ(ended.kind, ProgramEnded::break_stop);
    }
    EXPECT_EQ(cursor_of(rig.console), c.cursor);
    EXPECT_EQ(rig.platform.keys_waiting(), c.typed_ahead.size());
  }
}

TEST(LineEditor, CtrlCLeavesTheEchoModes) {
  Rig rig;
  rig.prompt(3);
  rig.keys("12{^C}");
  EXPECT_THROW(rig.read(), ProgramEnded);
  EXPECT_EQ(rig.console.echo(), EchoModes::none);
  EXPECT_EQ(row_text(rig.console.screen().grid(), 3), "Enter hours as decimal: 12");
}

// ---------------------------------------------------------------------------
// Redirected standard input: bytes read as if typed, without break checks.

TEST(LineEditor, RedirectedInputLines) {
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> lines;
    int bells;
  };
  const Case cases[] = {
      // The line feed is read by the next call and ignored there.
      {"CR LF", std::string("2.5\r\n7\r\n"), {"2.5", "7"}, 0},
      {"254 rings, 0 is the character 254", std::string("a\xFE" "b\0\r", 5), {"ab\xFE"}, 1},
      {"editing bytes", "12\x1b" "ab\x08" "c\td\r", {"ac      d"}, 0},
      {"Home, Ctrl+R and End", "12\x0b\x12x\x0ey\r", {"x12y"}, 0},
      // After 240 bytes, the next 16 go in as one run, which does not fit;
      // the 4 after them do.
      {"runs from a stream", repeated("a", 240) + repeated("x", 20) + "\r",
       {repeated("a", 240) + "xxxx"}, 1},
      // Right at the end of the line starts a run with a blank; the bytes
      // after it fill that run up to 16, and the 5 left over do not fit.
      {"a run begun by Right", repeated("a", 238) + "\x1c" + repeated("x", 20) + "\r",
       {repeated("a", 238) + " " + repeated("x", 15)}, 1},
      {"insert mode runs", "abc\x0b\x12" + repeated("y", 20) + "\r",
       {repeated("y", 20) + "abc"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig({.output_redirected = false, .input_redirected = true});
    rig.platform.input = c.input;
    for (const std::string& line : c.lines) {
      rig.prompt(3);
      EXPECT_EQ(rig.read(), line);
    }
    EXPECT_EQ(rig.platform.bells, c.bells);
    EXPECT_EQ(rig.runtime.break_checks, 0);
    // Nothing is left but, at most, the line feed after the last CR.
    EXPECT_GE(rig.platform.input_read + 1, rig.platform.input.size());
  }
}

// With both streams redirected nothing is drawn, and the bytes of a read go
// into the line in one step: the lines and the bells are those of runs of
// 16, however the reads cut the input.
TEST(LineEditor, RedirectedLinesWithNothingDrawnKeepTheRuns) {
  struct Case {
    const char* what;
    std::string input;
    std::string line;
    int bells;
  };
  const Case cases[] = {
      {"short", "2.5\r", "2.5", 0},
      {"a full line", repeated("7", 255) + "\r", repeated("7", 255), 0},
      {"runs from a stream", repeated("a", 240) + repeated("x", 20) + "\r", repeated("a", 240) + "xxxx", 1},
      {"a run begun by Right", repeated("a", 238) + "\x1c" + repeated("x", 20) + "\r",
       repeated("a", 238) + " " + repeated("x", 15), 1},
      // Three runs after the 240th byte are refused; the last 12 fit.
      {"over 300", repeated("a", 100) + repeated("x", 200) + "\r", repeated("a", 100) + repeated("x", 152), 3},
      // Before "abc": 15 runs fit, the 16th does not, the last 4 do.
      {"insert mode runs", "abc\x0b\x12" + repeated("y", 260) + "\r", repeated("y", 244) + "abc", 1},
  };
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{100}, std::size_t{4096}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", reads of " + std::to_string(chunk));
      Rig rig({.output_redirected = true, .input_redirected = true});
      // After a first line, the next one is in the block read already.
      rig.platform.input = "1\r" + c.input;
      rig.platform.input_chunk = chunk;
      EXPECT_EQ(rig.read(), "1");
      EXPECT_EQ(rig.read(), c.line);
      rig.console.flush();
      EXPECT_EQ(std::count(rig.platform.output.begin(), rig.platform.output.end(), '\a'), c.bells);
    }
  }
}

// With both streams redirected, a whole line that the input holds is
// written at Enter as it is, each byte once (a 255 too, as the echo coding
// writes it), with the stream's column after it, and the echo modes none:
// at every length around the block that short lines are copied as, also
// where the line ends the block of input read, and where the stream's
// buffer has no room for that block, or not for the line, which then takes
// the way of the echo coding.
TEST(LineEditor, RedirectedLineWrittenAtEnterAsItIs) {
  std::vector<std::string> lines = {"", "2.75", "a\xFF" "b", repeated("\xFF", 3), repeated("9", 100),
                                    repeated("w", 255)};
  for (int length = 1; length <= 40; ++length) {
    std::string line;
    for (int i = 0; i < length; ++i) line += static_cast<char>(i % 7 == 3 ? 255 : 33 + (i * 13 + length) % 90);
    lines.push_back(line);
  }
  constexpr std::size_t block = 64 * 1024;  // as the input is read
  for (const std::string& line : lines) {
    for (const bool at_block_end : {false, true}) {
      const std::size_t plenty = StreamBuffer::capacity - 2;
      for (const std::size_t room : {plenty, Console::entered_block - 1, line.size(), line.size() - 1}) {
        if (room > plenty) continue;
        SCOPED_TRACE(::testing::Message() << line.size() << (at_block_end ? " at the block's end" : "")
                                          << ", room " << room);
        Rig rig({.output_redirected = true, .input_redirected = true});
        // After a first line, the next one is in the block read already,
        // or ends it: lines of "1" before it.
        const std::size_t before = at_block_end ? block - line.size() - 1 : 2;
        const std::string first = before % 2 != 0 ? "12\r" : "1\r";
        const int ones = static_cast<int>((before - first.size()) / 2);
        rig.platform.input = first + repeated("1\r", 2 * ones) + line + "\r";
        ASSERT_EQ(rig.platform.input.size(), before + line.size() + 1);
        rig.platform.input_chunk = block;
        for (int i = 0; i <= ones; ++i) rig.read();
        rig.console.flush();
        rig.platform.output.clear();
        const std::string filler(plenty - room, 'f');
        rig.console.put_text(filler);
        rig.console.new_line();
        EXPECT_EQ(rig.read(), line);
        rig.console.flush();
        EXPECT_EQ(rig.platform.output, filler + "\r\n" + line);
        EXPECT_EQ(rig.console.stream_column(), 1 + static_cast<int>(line.size()));
        EXPECT_EQ(rig.console.echo(), EchoModes::none);
      }
    }
  }
}

// With line feeds as line ends, a line feed after a CR belongs to it, also
// when a read ends between the two.
TEST(LineEditor, RedirectedInputLinesEndedByLineFeeds) {
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"LF only", "2.5\n7\n", {"2.5", "7"}},
      {"CR LF once", "2.5\r\n7\r\n", {"2.5", "7"}},
      {"CR alone still ends", "2.5\r7\n", {"2.5", "7"}},
      {"empty lines", "\n\r\n\n1\n", {"", "", "", "1"}},
      {"LF CR is two ends", "1\n\r2\n", {"1", "", "2"}},
      {"editing bytes before the LF", "12\x08" "3\t4\n", {"13      4"}},
      {"a long plain run", repeated("5", 100) + "\n9\n", {repeated("5", 100), "9"}},
  };
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", reads of " + std::to_string(chunk));
      Rig rig({.output_redirected = false, .input_redirected = true},
              InputLineEnds::carriage_return_or_line_feed);
      rig.platform.input = c.input;
      rig.platform.input_chunk = chunk;
      for (const std::string& line : c.lines) {
        rig.prompt(3);
        EXPECT_EQ(rig.read(), line);
      }
      // The input ends at the next line: nothing was left over.
      rig.prompt(3);
      EXPECT_THROW(rig.read(), ProgramEnded);
      EXPECT_EQ(rig.platform.input_read, c.input.size());
    }
  }
}

// The echo of a redirected input is drawn as typed keys are.
TEST(LineEditor, RedirectedInputEcho) {
  Rig rig({.output_redirected = false, .input_redirected = true});
  rig.platform.input = "1234\x0b\x1c\x1d" "9\r";
  rig.prompt(3);
  EXPECT_EQ(rig.read(), "9234");
  EXPECT_EQ(row_text(rig.console.screen().grid(), 3), "Enter hours as decimal: 9234");
  EXPECT_EQ(cursor_of(rig.console), (Cell2{3, 26}));
}

// The end of the input ends the program with error 62; the line read so far
// is shown with the cursor after it, and lost.
TEST(LineEditor, RedirectedInputEnds) {
  struct Case {
    const char* what;
    std::string input;
    std::string echo;
    int cursor_column;
  };
  const Case cases[] = {
      {"empty input", "", "", 25},
      {"a line without CR", "12", "12", 27},
      {"cursor moved back", "12\x0b", "12", 27},
      {"after a line feed", "\n", "", 25},
  };
  const CodeLocation call{0x1234, 0x56, 7};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig({.output_redirected = false, .input_redirected = true});
    rig.platform.input = c.input;
    rig.console.locate(call);
    rig.prompt(3);
    try {
      rig.read();
      ADD_FAILURE() << "read_line returned";
    } catch (const ProgramEnded& ended) {
      EXPECT_EQ(ended.kind, ProgramEnded::fatal_error);
      EXPECT_EQ(ended.number, 62);
      EXPECT_EQ(ended.where, call);
    }
    EXPECT_EQ(row_text(rig.console.screen().grid(), 3, 25), c.echo);
    EXPECT_EQ(cursor_of(rig.console), (Cell2{3, c.cursor_column}));
    EXPECT_EQ(rig.console.echo(), EchoModes::none);
  }
}

// ---------------------------------------------------------------------------
// Enter writes the line once more for a redirected output and the printer;
// while it is edited, only the screen shows it.

TEST(LineEditor, AcceptToRedirectedOutput) {
  struct Case {
    const char* what;
    std::string keys;
    std::string line;
    std::string stream;
    int cursor_column;
  };
  const Case cases[] = {
      {"cursor at the end", "2.75{Enter}", "2.75", "2.75", 29},
      {"edited", "12{BS}3{Enter}", "13", "13", 27},
      {"byte 255", "a{#255}{Enter}", "a\xFF", "a\xFF", 27},
      // The line goes out once wherever Enter found the cursor.
      {"cursor inside", "1234{Left}{Left}{Enter}", "1234", "1234", 27},
      {"cursor at the start", "13{Home}{Enter}", "13", "13", 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig({.output_redirected = true, .input_redirected = false});
    rig.console.screen().set_cursor(3, 25);
    rig.keys(c.keys);
    EXPECT_EQ(rig.read(), c.line);
    rig.console.flush();
    EXPECT_EQ(rig.platform.output, c.stream);
    EXPECT_EQ(rig.console.stream_column(), 1 + static_cast<int>(c.stream.size()));
    EXPECT_EQ(row_text(rig.console.screen().grid(), 3, 25), c.line);
    EXPECT_EQ(cursor_of(rig.console), (Cell2{3, c.cursor_column}));
  }
}

// With only the output redirected, the line written at Enter goes to the
// stream alone, or, while the printer echo is on, by the way of every edit
// to the stream and the printer: the stream, its column, the screen and the
// cursor come out alike either way, also for a line that ends a row or
// wraps, with the cursor anywhere in it.
TEST(LineEditor, AcceptToStreamAsWithThePrinter) {
  struct Case {
    const char* what;
    int column;  // where the line begins
    std::string keys;
  };
  const Case cases[] = {
      {"cursor at the end", 25, "2.75{Enter}"},
      {"cursor inside", 25, "1234{Left}{Left}{Enter}"},
      {"cursor at the start", 25, "13{Home}{Enter}"},
      {"byte 255", 25, "a{#255}b{Enter}"},
      {"line ends column 80", 71, "0123456789{Enter}"},
      {"line ends column 80, cursor back", 71, "0123456789{Left}{Enter}"},
      {"line wraps", 71, "0123456789abc{Enter}"},
      {"line of 255", 1, repeated("w", 255) + "{Enter}"},
      {"edited", 25, "12{BS}3{Home}{Del}{Enter}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig alone({.output_redirected = true, .input_redirected = false});
    Rig with_printer({.output_redirected = true, .input_redirected = false});
    with_printer.console.set_printer_echo(true);
    for (Rig* rig : {&alone, &with_printer}) {
      rig->console.screen().set_cursor(24, c.column);
      rig->keys(c.keys);
      rig->read();
      rig->console.flush();
    }
    EXPECT_EQ(alone.platform.output, with_printer.platform.output);
    EXPECT_EQ(alone.platform.printer, "");
    EXPECT_EQ(alone.console.stream_column(), with_printer.console.stream_column());
    EXPECT_TRUE(alone.console.screen().grid().cells == with_printer.console.screen().grid().cells);
    EXPECT_EQ(cursor_of(alone.console), cursor_of(with_printer.console));
    EXPECT_EQ(alone.console.echo(), EchoModes::none);
  }
}

TEST(LineEditor, AcceptToPrinter) {
  struct Case {
    const char* what;
    std::string keys;
    std::string printer;
  };
  const Case cases[] = {
      {"typed", "2.75{Enter}", "2.75"},
      {"edited", "12{BS}3{Enter}", "13"},
      {"cursor inside", "1234{Left}{Left}{Enter}", "1234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.console.set_printer_echo(true);
    rig.prompt(3);
    rig.console.flush();
    rig.platform.printer.clear();  // the prompt's copy
    // Nothing reaches the printer while the line is edited.
    rig.keys(c.keys);
    rig.keyboard.on_wait = [&rig](const ScreenGrid&) {
      rig.console.flush();  // as the wait for a key does
      EXPECT_EQ(rig.platform.printer, "");
    };
    rig.read();
    rig.console.flush();
    EXPECT_EQ(rig.platform.printer, c.printer);
    EXPECT_EQ(row_text(rig.console.screen().grid(), 3), "Enter hours as decimal: " + c.printer);
  }
}

// With both streams redirected nothing is drawn and the cursor stays; the
// line still goes to the output stream at Enter.
TEST(LineEditor, BothRedirected) {
  Rig rig({.output_redirected = true, .input_redirected = true});
  rig.platform.input = "12\x08" "3\x1b" "2.5\r";
  rig.console.screen().set_cursor(7, 9);
  const ScreenGrid before = rig.console.screen().grid();
  EXPECT_EQ(rig.read(), "2.5");
  rig.console.flush();
  EXPECT_EQ(rig.platform.output, "2.5");
  EXPECT_TRUE(rig.console.screen().grid().cells == before.cells);
  EXPECT_EQ(cursor_of(rig.console), (Cell2{7, 9}));
}

}  // namespace
}  // namespace quilby

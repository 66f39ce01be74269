// The key table through what the keys do: each action with every key that
// gives it, as the editor's rules list them, the keys that are characters of
// the line, and the bytes of a redirected input.
#include "console/key_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quilby {
namespace {

using A = EditAction;

std::string describe(const KeyAction& a) {
  return "action " + std::to_string(static_cast<int>(a.action)) + " ends_insert " +
         std::to_string(a.ends_insert) + " byte " + std::to_string(a.byte);
}

constexpr std::uint8_t ctrl = modifier::ctrl;
constexpr std::uint8_t alt = modifier::alt;
constexpr std::uint8_t shift = modifier::shift;
constexpr std::uint8_t keypad = modifier::keypad;

// A key with Ctrl held: the keyboard gives the key's ASCII code with its
// upper three bits cleared, Ctrl+A 1 to Ctrl+Z 26, Ctrl+\ 28, Ctrl+] 29,
// Ctrl+^ 30 and Ctrl+_ 31.
constexpr Key ctrl_key(char c) { return character_key(static_cast<std::uint8_t>(c & 0x1F)); }

constexpr Key backspace = character_key(8);
constexpr Key tab = character_key(9);
constexpr Key enter = character_key(13);
constexpr Key esc = character_key(27);

// ---------------------------------------------------------------------------
// The editor's key table, one row per action: every key of a row does the
// same, whether it has a character code or only a name, and the row says
// whether insert mode ends first.

struct Row {
  const char* action_name;
  std::vector<std::pair<const char*, Key>> keys;
  EditAction action;
  bool ends_insert;
};

std::vector<Row> key_table_rows() {
  using K = KeyId;
  return {
      // Moves, cuts, accept and break end insert mode.
      {"word left",
       {{"Ctrl+B", ctrl_key('B')}, {"Ctrl+Left", named_key(K::left, ctrl)}},
       A::word_left, true},
      {"break", {{"Ctrl+C", ctrl_key('C')}}, A::break_line, true},
      {"delete to end",
       {{"Ctrl+E", ctrl_key('E')}, {"Ctrl+End", named_key(K::end, ctrl)}},
       A::delete_to_end, true},
      {"word right",
       {{"Ctrl+F", ctrl_key('F')}, {"Ctrl+Right", named_key(K::right, ctrl)}},
       A::word_right, true},
      {"nothing", {{"Ctrl+J", ctrl_key('J')}}, A::nothing, true},
      {"start of line",
       {{"Home", named_key(K::home)}, {"Shift+Home", named_key(K::home, shift)},
        {"Ctrl+K", ctrl_key('K')}},
       A::start_of_line, true},
      {"accept",
       {{"Enter", enter}, {"keypad Enter", character_key(13, keypad)}, {"Ctrl+M", ctrl_key('M')}},
       A::accept, true},
      {"end of line",
       {{"End", named_key(K::end)}, {"Ctrl+N", ctrl_key('N')}},
       A::end_of_line, true},
      {"erase line", {{"Esc", esc}, {"Ctrl+U", ctrl_key('U')}}, A::erase_line, true},
      {"right", {{"Right", named_key(K::right)}, {"Ctrl+\\", ctrl_key('\\')}}, A::right, true},
      {"left", {{"Left", named_key(K::left)}, {"Ctrl+]", ctrl_key(']')}}, A::left, true},
      // Deleting a byte, tabs and the toggles keep it.
      {"delete left", {{"Backspace", backspace}, {"Ctrl+H", ctrl_key('H')}}, A::delete_left, false},
      {"tab", {{"Tab", tab}, {"Ctrl+I", ctrl_key('I')}}, A::tab, false},
      {"insert toggle",
       {{"Ins", named_key(K::insert)}, {"Ctrl+R", ctrl_key('R')}},
       A::insert_toggle, false},
      {"key line toggle", {{"Ctrl+T", ctrl_key('T')}}, A::key_line_toggle, false},
      {"delete",
       {{"Del", named_key(K::del)}, {"keypad Del", named_key(K::del, keypad)}},
       A::delete_under, false},
      // The bell keeps it.
      {"bell",
       {{"Ctrl+G", ctrl_key('G')}, {"Ctrl+L", ctrl_key('L')}, {"Up", named_key(K::up)},
        {"Down", named_key(K::down)}, {"Ctrl+^", ctrl_key('^')}, {"Ctrl+_", ctrl_key('_')},
        {"Ctrl+Home", named_key(K::home, ctrl)}, {"PgUp", named_key(K::page_up)},
        {"PgDn", named_key(K::page_down)}, {"Ctrl+PgUp", named_key(K::page_up, ctrl)},
        {"Ctrl+PgDn", named_key(K::page_down, ctrl)}, {"Shift+Tab", named_key(K::back_tab, shift)},
        {"Ctrl+2", named_key(K::ctrl_2, ctrl)}, {"Ctrl+2 as byte 0", character_key(0)},
        {"Ctrl+PrtSc", named_key(K::print_screen, ctrl)},
        {"Ctrl with the keypad *", character_key('*', keypad | ctrl)},
        {"Alt+1", {K::alt_character, '1', alt}}, {"Alt+0", {K::alt_character, '0', alt}},
        {"Alt+minus", {K::alt_character, '-', alt}}, {"Alt+equals", {K::alt_character, '=', alt}},
        {"Alt+A", {K::alt_character, 'A', alt}}, {"Alt+X", {K::alt_character, 'X', alt}},
        {"Alt+a", {K::alt_character, 'a', alt}}, {"Alt+x", {K::alt_character, 'x', alt}},
        {"Alt+Z", {K::alt_character, 'Z', alt}},
        {"Shift+F1", named_key(K::f1, shift)}, {"Shift+F10", named_key(K::f10, shift)},
        {"Ctrl+F1", named_key(K::f1, ctrl)}, {"Ctrl+F10", named_key(K::f10, ctrl)},
        {"Alt+F1", named_key(K::f1, alt)}, {"Alt+F5", named_key(K::f5, alt)},
        {"Alt+F10", named_key(K::f10, alt)},
        {"Shift+F11", named_key(K::f11, shift)}, {"Shift+F12", named_key(K::f12, shift)},
        {"Ctrl+F11", named_key(K::f11, ctrl)}, {"Ctrl+F12", named_key(K::f12, ctrl)},
        {"Alt+F11", named_key(K::f11, alt)}, {"Alt+F12", named_key(K::f12, alt)}},
       A::bell, false},
      // The function keys have empty texts.
      {"no effect",
       {{"F1", named_key(K::f1)}, {"F2", named_key(K::f2)}, {"F3", named_key(K::f3)},
        {"F4", named_key(K::f4)}, {"F5", named_key(K::f5)}, {"F6", named_key(K::f6)},
        {"F7", named_key(K::f7)}, {"F8", named_key(K::f8)}, {"F9", named_key(K::f9)},
        {"F10", named_key(K::f10)}, {"F11", named_key(K::f11)}, {"F12", named_key(K::f12)}},
       A::no_effect, false},
      // Any other key without a character code, and 253 from the keyboard.
      {"discarded",
       {{"keypad 5 without Num Lock", named_key(K::keypad_begin, keypad)},
        {"Ctrl+Up", named_key(K::up, ctrl)}, {"Ctrl+Down", named_key(K::down, ctrl)},
        {"Alt+Left", named_key(K::left, alt)}, {"Ctrl+Ins", named_key(K::insert, ctrl)},
        {"Alt+Backspace", named_key(K::alt_backspace, alt)},
        {"Alt+comma has no key code", {K::alt_character, ',', alt}},
        {"PrtSc alone", named_key(K::print_screen)}, {"unknown key", named_key(K::unknown)},
        {"the character 253", character_key(253)}},
       A::discard, false},
  };
}

TEST(ClassifyKey, EveryRowOfTheKeyTable) {
  for (const Row& row : key_table_rows()) {
    for (const auto& [key_name, key] : row.keys) {
      SCOPED_TRACE(std::string(row.action_name) + ": " + key_name);
      const KeyAction got = classify_key(key);
      EXPECT_EQ(got, (KeyAction{row.action, row.ends_insert, 0})) << describe(got);
    }
  }
}

// The Ctrl+letter keys that the table gives no action are characters of the
// line, shown as their own character; so is every other byte from 32 on.
TEST(ClassifyKey, CharactersOfTheLine) {
  struct Case {
    const char* what;
    Key key;
    std::uint8_t byte;
  };
  const Case cases[] = {
      {"Ctrl+A", ctrl_key('A'), 1},   {"Ctrl+D", ctrl_key('D'), 4},   {"Ctrl+O", ctrl_key('O'), 15},
      {"Ctrl+P", ctrl_key('P'), 16},  {"Ctrl+Q", ctrl_key('Q'), 17},  {"Ctrl+S", ctrl_key('S'), 19},
      {"Ctrl+V", ctrl_key('V'), 22},  {"Ctrl+W", ctrl_key('W'), 23},  {"Ctrl+X", ctrl_key('X'), 24},
      {"Ctrl+Y", ctrl_key('Y'), 25},  {"Ctrl+Z", ctrl_key('Z'), 26},
      {"letter", character_key('a'), 'a'},
      {"blank", character_key(' '), ' '},
      {"127", character_key(127), 127},
      {"254, typed", character_key(254), 254},
      {"255", character_key(255), 255},
      {"keypad * alone", character_key('*', keypad), '*'},
      {"* with Ctrl, not on the keypad", character_key('*', ctrl), '*'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KeyAction got = classify_key(c.key);
    EXPECT_EQ(got, (KeyAction{A::insert, false, c.byte})) << describe(got);
  }
}

// Every byte below 32 is in a row of the key table or is a character of the
// line: the rows above leave none out.
TEST(ClassifyKey, TheRowsCoverEveryControlByte) {
  std::array<int, 32> rows_of_byte{};
  for (const Row& row : key_table_rows()) {
    for (const auto& [key_name, key] : row.keys) {
      if (key.id == KeyId::character && key.code < 32 && key.modifiers == 0) {
        ++rows_of_byte[key.code];
      }
    }
  }
  constexpr std::array<std::uint8_t, 11> line_characters = {1,  4,  15, 16, 17, 19,
                                                            22, 23, 24, 25, 26};
  for (const std::uint8_t b : line_characters) ++rows_of_byte[b];
  for (std::size_t b = 0; b < rows_of_byte.size(); ++b) {
    SCOPED_TRACE(b);
    EXPECT_GE(rows_of_byte[b], 1);
  }
}

// ---------------------------------------------------------------------------
// Bytes of a redirected input.

TEST(ClassifyInputByte, Exceptions) {
  struct Case {
    const char* what;
    std::uint8_t byte;
    KeyAction expected;
  };
  const Case cases[] = {
      {"0 stands for the character 254", 0, {A::insert, false, 254}},
      {"254 rings", 254, {A::bell, false, 0}},
      {"253 is a character here", 253, {A::insert, false, 253}},
      {"CR ends the line", 13, {A::accept, true, 0}},
      {"LF does nothing", 10, {A::nothing, true, 0}},
      {"Ctrl+C breaks", 3, {A::break_line, true, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KeyAction got = classify_input_byte(c.byte);
    EXPECT_EQ(got, c.expected) << describe(got);
  }
}

// Apart from 0, 253 and 254, a byte means the same from a stream as typed.
TEST(ClassifyInputByte, AgreesWithTypedKeysElsewhere) {
  for (int b = 1; b <= 255; ++b) {
    if (b == 253 || b == 254) continue;
    SCOPED_TRACE(b);
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(classify_input_byte(byte), classify_key(character_key(byte)));
  }
}

// Every byte from 32 up is a character of the line, but for 253, which the
// keyboard discards.
TEST(ClassifyKey, BytesFrom32AreCharacters) {
  for (int b = 32; b <= 255; ++b) {
    if (b == 253) continue;
    SCOPED_TRACE(b);
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(classify_key(character_key(byte)), (KeyAction{A::insert, false, byte}));
  }
}

// With line feeds as line ends, a line feed ends the line unless it comes
// right after a carriage return; every other byte means what it did.
TEST(ClassifyInputByte, LineFeedsAsLineEnds) {
  const auto both = InputLineEnds::carriage_return_or_line_feed;
  struct Case {
    const char* what;
    std::uint8_t byte;
    std::uint8_t previous;
    InputLineEnds ends;
    KeyAction expected;
  };
  const Case cases[] = {
      {"LF after a character ends the line", 10, '5', both, {A::accept, true, 0}},
      {"LF first of all ends the line", 10, 0, both, {A::accept, true, 0}},
      {"LF after LF ends an empty line", 10, 10, both, {A::accept, true, 0}},
      {"LF after CR is that line end", 10, 13, both, {A::nothing, true, 0}},
      {"CR after LF ends the line", 13, 10, both, {A::accept, true, 0}},
      {"LF ignored without the option", 10, '5', InputLineEnds::carriage_return, {A::nothing, true, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KeyAction got = classify_input_byte(c.byte, c.previous, c.ends);
    EXPECT_EQ(got, c.expected) << describe(got);
  }
  for (int b = 0; b < 256; ++b) {
    if (b == 10) continue;
    SCOPED_TRACE(b);
    const auto byte = static_cast<std::uint8_t>(b);
    for (const int previous : {0, 10, 13, 120}) {
      EXPECT_EQ(classify_input_byte(byte, static_cast<std::uint8_t>(previous), both), classify_input_byte(byte));
    }
  }
}

// The editor puts the plain bytes of a redirected input into the line
// without classifying them one by one: each must be what the table makes it.
TEST(ClassifyInputByte, PlainBytesAreThemselves) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    if (!plain_input_byte(byte)) continue;
    const KeyAction action = classify_input_byte(byte);
    EXPECT_EQ(action, (KeyAction{A::insert, false, byte})) << b << ": " << describe(action);
  }
}

}  // namespace
}  // namespace quilby

namespace quilby {
namespace {

// Every key press reaches the keyboard buffer but the modifier and lock keys
// alone (and the keys the key hook keeps): a wait for any key ends on it, and
// the line editor discards the ones with no code in its table.
TEST(KeyboardBuffer, EveryKeyPressButModifiersAlone) {
  struct Case {
    const char* what;
    Key key;
    bool reaches;
    EditAction in_editor;
  };
  const Case cases[] = {
      {"a key of no use here (a character code page 437 lacks)", named_key(KeyId::unknown),
       true, EditAction::discard},
      {"Ctrl+Alt with a letter", named_key(KeyId::unknown, modifier::ctrl | modifier::alt), true,
       EditAction::discard},
      {"Alt+Backspace", named_key(KeyId::alt_backspace), true, EditAction::discard},
      {"keypad 5 without Num Lock", named_key(KeyId::keypad_begin, modifier::keypad), true,
       EditAction::discard},
      {"Super alone", named_key(KeyId::other_modifier), false, EditAction::discard},
      {"Shift alone", named_key(KeyId::left_shift), false, EditAction::discard},
      {"Ctrl alone", named_key(KeyId::ctrl), false, EditAction::discard},
      {"Caps Lock", named_key(KeyId::caps_lock), false, EditAction::discard},
      {"PrintScreen alone", named_key(KeyId::print_screen), false, EditAction::discard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(reaches_keyboard_buffer(c.key), c.reaches);
    EXPECT_EQ(classify_key(c.key).action, c.in_editor);
  }
}

}  // namespace
}  // namespace quilby

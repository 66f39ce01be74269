#include "console/key_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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

// ---------------------------------------------------------------------------
// Keys with a character code: the bytes 0 to 31 and the exceptions above 31.

TEST(ClassifyKey, CharacterCodes) {
  struct Case {
    const char* what;
    Key key;
    KeyAction expected;
  };
  const Case cases[] = {
      {"letter", character_key('a'), {A::insert, false, 'a'}},
      {"blank", character_key(' '), {A::insert, false, ' '}},
      {"Ctrl+A is a character", character_key(1), {A::insert, false, 1}},
      {"Ctrl+D is a character", character_key(4), {A::insert, false, 4}},
      {"Ctrl+O is a character", character_key(15), {A::insert, false, 15}},
      {"Ctrl+S is a character", character_key(19), {A::insert, false, 19}},
      {"Ctrl+Z is a character", character_key(26), {A::insert, false, 26}},
      {"Ctrl+B", character_key(2), {A::word_left, true, 0}},
      {"Ctrl+C", character_key(3), {A::break_line, true, 0}},
      {"Ctrl+E", character_key(5), {A::delete_to_end, true, 0}},
      {"Ctrl+F", character_key(6), {A::word_right, true, 0}},
      {"Ctrl+G", character_key(7), {A::bell, false, 0}},
      {"Backspace", character_key(8), {A::delete_left, false, 0}},
      {"Tab", character_key(9), {A::tab, false, 0}},
      {"Ctrl+J", character_key(10), {A::nothing, true, 0}},
      {"Ctrl+K", character_key(11), {A::start_of_line, true, 0}},
      {"Ctrl+L", character_key(12), {A::bell, false, 0}},
      {"Enter", character_key(13), {A::accept, true, 0}},
      {"keypad Enter", character_key(13, keypad), {A::accept, true, 0}},
      {"Ctrl+N", character_key(14), {A::end_of_line, true, 0}},
      {"Ctrl+R", character_key(18), {A::insert_toggle, false, 0}},
      {"Ctrl+T", character_key(20), {A::key_line_toggle, false, 0}},
      {"Ctrl+U", character_key(21), {A::erase_line, true, 0}},
      {"Esc", character_key(27), {A::erase_line, true, 0}},
      {"Ctrl+Backslash", character_key(28), {A::right, true, 0}},
      {"Ctrl+]", character_key(29), {A::left, true, 0}},
      {"Ctrl+^", character_key(30), {A::bell, false, 0}},
      {"Ctrl+_", character_key(31), {A::bell, false, 0}},
      {"byte 0 (Ctrl+2)", character_key(0), {A::bell, false, 0}},
      {"253 is discarded", character_key(253), {A::discard, false, 0}},
      {"254 is a character", character_key(254), {A::insert, false, 254}},
      {"255 is a character", character_key(255), {A::insert, false, 255}},
      {"127 is a character", character_key(127), {A::insert, false, 127}},
      {"Ctrl+keypad * is Ctrl+PrtSc", character_key('*', keypad | ctrl), {A::bell, false, 0}},
      {"keypad * alone", character_key('*', keypad), {A::insert, false, '*'}},
      {"* with Ctrl, not on the keypad", character_key('*', ctrl), {A::insert, false, '*'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KeyAction got = classify_key(c.key);
    EXPECT_EQ(got, c.expected) << describe(got);
  }
}

// ---------------------------------------------------------------------------
// Keys without a character code, with and without modifiers.

TEST(ClassifyKey, NamedKeys) {
  struct Case {
    const char* what;
    Key key;
    EditAction action;
    bool ends_insert;
  };
  const Case cases[] = {
      {"Ins", named_key(KeyId::insert), A::insert_toggle, false},
      {"Del", named_key(KeyId::del), A::delete_under, false},
      {"keypad Del", named_key(KeyId::del, keypad), A::delete_under, false},
      {"Home", named_key(KeyId::home), A::start_of_line, true},
      {"Shift+Home", named_key(KeyId::home, shift), A::start_of_line, true},
      {"Ctrl+Home", named_key(KeyId::home, ctrl), A::bell, false},
      {"End", named_key(KeyId::end), A::end_of_line, true},
      {"Ctrl+End", named_key(KeyId::end, ctrl), A::delete_to_end, true},
      {"Left", named_key(KeyId::left), A::left, true},
      {"Right", named_key(KeyId::right), A::right, true},
      {"Ctrl+Left", named_key(KeyId::left, ctrl), A::word_left, true},
      {"Ctrl+Right", named_key(KeyId::right, ctrl), A::word_right, true},
      {"Up", named_key(KeyId::up), A::bell, false},
      {"Down", named_key(KeyId::down), A::bell, false},
      {"PgUp", named_key(KeyId::page_up), A::bell, false},
      {"PgDn", named_key(KeyId::page_down), A::bell, false},
      {"Ctrl+PgUp", named_key(KeyId::page_up, ctrl), A::bell, false},
      {"Ctrl+PgDn", named_key(KeyId::page_down, ctrl), A::bell, false},
      {"Shift+Tab", named_key(KeyId::back_tab, shift), A::bell, false},
      {"Ctrl+2", named_key(KeyId::ctrl_2, ctrl), A::bell, false},
      {"F1", named_key(KeyId::f1), A::no_effect, false},
      {"F10", named_key(KeyId::f10), A::no_effect, false},
      {"F12", named_key(KeyId::f12), A::no_effect, false},
      {"Shift+F1", named_key(KeyId::f1, shift), A::bell, false},
      {"Ctrl+F10", named_key(KeyId::f10, ctrl), A::bell, false},
      {"Alt+F5", named_key(KeyId::f5, alt), A::bell, false},
      {"Shift+F11", named_key(KeyId::f11, shift), A::bell, false},
      {"Ctrl+F12", named_key(KeyId::f12, ctrl), A::bell, false},
      {"Alt+F12", named_key(KeyId::f12, alt), A::bell, false},
      {"Alt+X", {KeyId::alt_character, 'X', alt}, A::bell, false},
      {"Alt+a", {KeyId::alt_character, 'a', alt}, A::bell, false},
      {"Alt+1", {KeyId::alt_character, '1', alt}, A::bell, false},
      {"Alt+0", {KeyId::alt_character, '0', alt}, A::bell, false},
      {"Alt+minus", {KeyId::alt_character, '-', alt}, A::bell, false},
      {"Alt+equals", {KeyId::alt_character, '=', alt}, A::bell, false},
      {"Alt+comma has no key code", {KeyId::alt_character, ',', alt}, A::discard, false},
      {"keypad 5 without Num Lock", named_key(KeyId::keypad_begin, keypad), A::discard, false},
      {"Ctrl+Up", named_key(KeyId::up, ctrl), A::discard, false},
      {"Ctrl+Down", named_key(KeyId::down, ctrl), A::discard, false},
      {"Alt+Left", named_key(KeyId::left, alt), A::discard, false},
      {"Ctrl+Ins", named_key(KeyId::insert, ctrl), A::discard, false},
      {"Alt+Backspace", named_key(KeyId::alt_backspace, alt), A::discard, false},
      {"unknown key", named_key(KeyId::unknown), A::discard, false},
      {"PrtSc alone", named_key(KeyId::print_screen), A::discard, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KeyAction got = classify_key(c.key);
    EXPECT_EQ(got, (KeyAction{c.action, c.ends_insert, 0})) << describe(got);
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

// Every byte from 32 up is a character of the line, but for 253.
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

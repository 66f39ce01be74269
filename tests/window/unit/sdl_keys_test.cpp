#include "platform/window/sdl_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "console/key_table.h"

namespace quilby::window {
namespace {

constexpr std::uint8_t shift = modifier::shift;
constexpr std::uint8_t ctrl = modifier::ctrl;
constexpr std::uint8_t alt = modifier::alt;
constexpr std::uint8_t keypad = modifier::keypad;

struct Case {
  const char* name;
  SDL_Keycode sym;
  SDL_Scancode scancode;
  std::uint16_t mod;
  Key key;
  bool comes_as_text = false;
};

void check(const Case& c) {
  SCOPED_TRACE(c.name);
  const MappedKey mapped = map_sdl_key(c.sym, c.scancode, c.mod);
  EXPECT_EQ(mapped.key, c.key) << "id " << static_cast<int>(mapped.key.id) << " code "
                               << static_cast<int>(mapped.key.code) << " modifiers "
                               << static_cast<int>(mapped.key.modifiers);
  EXPECT_EQ(mapped.comes_as_text, c.comes_as_text);
}

Key alt_character(char c, std::uint8_t modifiers) {
  return {KeyId::alt_character, static_cast<std::uint8_t>(c), modifiers};
}

// Ctrl with the keys of the main block gives the control bytes of the key
// table, by the key's place when the layout's key is not ASCII; Ctrl with
// Alt, and Ctrl with a key that has no control byte, give nothing usable.
TEST(SdlKeys, CtrlCombinations) {
  const Case cases[] = {
      {"Ctrl+A", SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, character_key(1, ctrl)},
      {"Ctrl+C", SDLK_c, SDL_SCANCODE_C, KMOD_RCTRL, character_key(3, ctrl)},
      {"Ctrl+Z", SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL, character_key(26, ctrl)},
      {"Ctrl+Shift+T", SDLK_t, SDL_SCANCODE_T, KMOD_LCTRL | KMOD_LSHIFT,
       character_key(20, ctrl | shift)},
      {"Ctrl+[", SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_LCTRL, character_key(27, ctrl)},
      {"Ctrl+\\", SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, KMOD_LCTRL, character_key(28, ctrl)},
      {"Ctrl+]", SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, KMOD_LCTRL, character_key(29, ctrl)},
      {"Ctrl+6", SDLK_6, SDL_SCANCODE_6, KMOD_LCTRL, character_key(30, ctrl)},
      {"Ctrl+minus", SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_LCTRL, character_key(31, ctrl)},
      // Keys of their own on a German and on a French layout, as on a terminal.
      {"Ctrl+^", SDLK_CARET, SDL_SCANCODE_GRAVE, KMOD_LCTRL, character_key(30, ctrl)},
      {"Ctrl+_", SDLK_UNDERSCORE, SDL_SCANCODE_8, KMOD_LCTRL, character_key(31, ctrl)},
      {"Ctrl+2", SDLK_2, SDL_SCANCODE_2, KMOD_LCTRL, named_key(KeyId::ctrl_2, ctrl)},
      {"Ctrl+Space", SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_LCTRL, character_key(' ', ctrl)},
      {"Ctrl+5", SDLK_5, SDL_SCANCODE_5, KMOD_LCTRL, named_key(KeyId::unknown, ctrl)},
      {"Ctrl+Alt+A", SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL | KMOD_LALT,
       named_key(KeyId::unknown, ctrl | alt)},
      // A Cyrillic layout: the key of U+0441 sits where C is.
      {"Ctrl+Cyrillic es", 0x0441, SDL_SCANCODE_C, KMOD_LCTRL, character_key(3, ctrl)},
  };
  for (const Case& c : cases) check(c);
}

// Alt with a letter, digit, minus or equals is an Alt key of its own, the
// letter in lower case; Alt+Backspace is a key of its own; Alt with other
// keys is no key of the table. AltGr is a level of the layout: text.
TEST(SdlKeys, AltCombinations) {
  const Case cases[] = {
      {"Alt+X", SDLK_x, SDL_SCANCODE_X, KMOD_LALT, alt_character('x', alt)},
      {"Alt+Shift+X", SDLK_x, SDL_SCANCODE_X, KMOD_LALT | KMOD_LSHIFT,
       alt_character('x', alt | shift)},
      {"Right Alt+1", SDLK_1, SDL_SCANCODE_1, KMOD_RALT, alt_character('1', alt)},
      {"Alt+0", SDLK_0, SDL_SCANCODE_0, KMOD_LALT, alt_character('0', alt)},
      {"Alt+minus", SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_LALT, alt_character('-', alt)},
      {"Alt+equals", SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_LALT, alt_character('=', alt)},
      {"Alt+period", SDLK_PERIOD, SDL_SCANCODE_PERIOD, KMOD_LALT, named_key(KeyId::unknown, alt)},
      {"Alt+Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_LALT,
       named_key(KeyId::alt_backspace, alt)},
      {"Alt+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, named_key(KeyId::unknown, alt)},
      {"Alt+F4", SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT, named_key(KeyId::f4, alt)},
      {"AltGr+Q (at sign on a German layout)", SDLK_q, SDL_SCANCODE_Q, KMOD_MODE,
       character_key('q'), true},
  };
  for (const Case& c : cases) check(c);
}

// Keys that make text come as that text; their release is the unshifted
// character. Esc, Enter, Tab and Backspace are their control bytes.
TEST(SdlKeys, TextAndFunctionalKeys) {
  const Case cases[] = {
      {"a", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, character_key('a'), true},
      {"Shift+a", SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, character_key('a', shift), true},
      {"a with Caps Lock", SDLK_a, SDL_SCANCODE_A, KMOD_CAPS, character_key('a'), true},
      {"2", SDLK_2, SDL_SCANCODE_2, KMOD_NONE, character_key('2'), true},
      {"space", SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, character_key(' '), true},
      {"e acute", 0xE9, SDL_SCANCODE_2, KMOD_NONE, character_key(0x82), true},
      {"a character without a glyph", 0x0441, SDL_SCANCODE_C, KMOD_NONE,
       named_key(KeyId::unknown), true},
      {"Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, character_key(27)},
      {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, character_key(13)},
      {"Ctrl+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LCTRL, character_key(13, ctrl)},
      {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, character_key(9)},
      {"Shift+Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT, named_key(KeyId::back_tab, shift)},
      {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, character_key(8)},
      {"a key SDL has no code for", SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, KMOD_NONE,
       named_key(KeyId::unknown), true},
      {"Ctrl with a key SDL has no code for", SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, KMOD_LCTRL,
       named_key(KeyId::unknown, ctrl)},
      {"Menu", SDLK_APPLICATION, SDL_SCANCODE_APPLICATION, KMOD_NONE, named_key(KeyId::unknown)},
      {"F13", SDLK_F13, SDL_SCANCODE_F13, KMOD_NONE, named_key(KeyId::unknown)},
  };
  for (const Case& c : cases) check(c);
}

// The keys without a character code keep every modifier, and the control,
// lock and modifier keys are keys of their own for the key hook.
TEST(SdlKeys, NamedKeysWithModifiers) {
  const Case cases[] = {
      {"Ins", SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_NONE, named_key(KeyId::insert)},
      {"Del", SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, named_key(KeyId::del)},
      {"Ctrl+Home", SDLK_HOME, SDL_SCANCODE_HOME, KMOD_LCTRL, named_key(KeyId::home, ctrl)},
      {"Ctrl+End", SDLK_END, SDL_SCANCODE_END, KMOD_RCTRL, named_key(KeyId::end, ctrl)},
      {"PgUp", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_NONE, named_key(KeyId::page_up)},
      {"Ctrl+PgDn", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_LCTRL,
       named_key(KeyId::page_down, ctrl)},
      {"Up", SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, named_key(KeyId::up)},
      {"Ctrl+Left", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LCTRL, named_key(KeyId::left, ctrl)},
      {"Shift+Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LSHIFT, named_key(KeyId::right, shift)},
      {"F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, named_key(KeyId::f1)},
      {"Shift+F10", SDLK_F10, SDL_SCANCODE_F10, KMOD_RSHIFT, named_key(KeyId::f10, shift)},
      {"Ctrl+F12", SDLK_F12, SDL_SCANCODE_F12, KMOD_LCTRL, named_key(KeyId::f12, ctrl)},
      {"Alt+F11", SDLK_F11, SDL_SCANCODE_F11, KMOD_LALT, named_key(KeyId::f11, alt)},
      {"Pause", SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_NONE, named_key(KeyId::pause)},
      {"Ctrl+Pause", SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_LCTRL, named_key(KeyId::pause, ctrl)},
      {"Ctrl+ScrollLock", SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK, KMOD_RCTRL,
       named_key(KeyId::scroll_lock, ctrl)},
      {"Ctrl+NumLock", SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, KMOD_LCTRL | KMOD_NUM,
       named_key(KeyId::num_lock, ctrl)},
      {"Ctrl+PrintScreen", SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, KMOD_LCTRL,
       named_key(KeyId::print_screen, ctrl)},
      {"Caps Lock", SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, KMOD_CAPS, named_key(KeyId::caps_lock)},
      {"left Shift", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT,
       named_key(KeyId::left_shift, shift)},
      {"right Shift", SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, KMOD_NONE, named_key(KeyId::right_shift)},
      {"right Ctrl", SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL, named_key(KeyId::ctrl, ctrl)},
      {"left Alt", SDLK_LALT, SDL_SCANCODE_LALT, KMOD_NONE, named_key(KeyId::alt)},
  };
  for (const Case& c : cases) check(c);
}

// The keypad is always a key, never text: its digits when it types them
// (the desktop knows Num Lock and Shift), the cursor keys when it does not,
// the operators and Enter either way.
TEST(SdlKeys, Keypad) {
  struct KeypadCase {
    const char* name;
    SDL_Keycode sym;
    std::uint16_t mod;
    bool digits;
    Key key;
  };
  const KeypadCase cases[] = {
      {"keypad 1 typing digits", SDLK_KP_1, KMOD_NUM, true, character_key('1', keypad)},
      {"keypad 1 not typing", SDLK_KP_1, KMOD_NUM, false, named_key(KeyId::end, keypad)},
      {"Shift+keypad 8 typing", SDLK_KP_8, KMOD_LSHIFT, true, character_key('8', keypad | shift)},
      {"keypad 5 not typing", SDLK_KP_5, KMOD_NONE, false, named_key(KeyId::keypad_begin, keypad)},
      {"keypad 0 not typing", SDLK_KP_0, KMOD_NONE, false, named_key(KeyId::insert, keypad)},
      {"keypad 9 not typing", SDLK_KP_9, KMOD_NONE, false, named_key(KeyId::page_up, keypad)},
      {"keypad period not typing", SDLK_KP_PERIOD, KMOD_NONE, false, named_key(KeyId::del, keypad)},
      {"keypad period typing", SDLK_KP_PERIOD, KMOD_NUM, true, character_key('.', keypad)},
      {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, false, character_key(13, keypad)},
      {"Ctrl+keypad *", SDLK_KP_MULTIPLY, KMOD_LCTRL, false, character_key('*', keypad | ctrl)},
      {"keypad minus after its text", SDLK_KP_MINUS, KMOD_NUM, true, character_key('-', keypad)},
  };
  for (const KeypadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MappedKey mapped = map_sdl_key(c.sym, SDL_SCANCODE_UNKNOWN, c.mod, c.digits);
    EXPECT_EQ(mapped.key, c.key) << static_cast<int>(mapped.key.id);
    EXPECT_FALSE(mapped.comes_as_text);
  }
}

// What the line editor makes of the mapped keys: a few rows of each family
// of the key table, through the one classification the terminal uses too.
TEST(SdlKeys, ReachTheKeyTableAsOnTheTerminal) {
  struct Row {
    const char* name;
    SDL_Keycode sym;
    SDL_Scancode scancode;
    std::uint16_t mod;
    EditAction action;
  };
  const Row rows[] = {
      {"Ctrl+B", SDLK_b, SDL_SCANCODE_B, KMOD_LCTRL, EditAction::word_left},
      {"Ctrl+Left", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LCTRL, EditAction::word_left},
      {"Ctrl+End", SDLK_END, SDL_SCANCODE_END, KMOD_LCTRL, EditAction::delete_to_end},
      {"Home", SDLK_HOME, SDL_SCANCODE_HOME, KMOD_NONE, EditAction::start_of_line},
      {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NONE, EditAction::accept},
      {"Ctrl+R", SDLK_r, SDL_SCANCODE_R, KMOD_LCTRL, EditAction::insert_toggle},
      {"Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, EditAction::erase_line},
      {"Del", SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, EditAction::delete_under},
      {"Ctrl+PrintScreen", SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, KMOD_LCTRL, EditAction::bell},
      {"Alt+Q", SDLK_q, SDL_SCANCODE_Q, KMOD_LALT, EditAction::bell},
      {"Shift+F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_LSHIFT, EditAction::bell},
      {"F5", SDLK_F5, SDL_SCANCODE_F5, KMOD_NONE, EditAction::no_effect},
      {"keypad 5 without Num Lock", SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NONE, EditAction::discard},
      {"Ctrl+Up", SDLK_UP, SDL_SCANCODE_UP, KMOD_LCTRL, EditAction::discard},
      {"Alt+Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_LALT, EditAction::discard},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(classify_key(map_sdl_key(row.sym, row.scancode, row.mod).key).action, row.action);
  }
}

// Typed text becomes code page 437 characters; what the code page lacks,
// and the glyphs of the control bytes, are keys without use.
TEST(SdlKeys, TextBecomesCodePage437) {
  struct TextCase {
    const char* name;
    std::string utf8;
    std::basic_string<std::uint8_t> bytes;  // 0: an unknown key
  };
  const TextCase cases[] = {
      {"ASCII", "2.75", {'2', '.', '7', '5'}},
      {"accents and symbols", "\u00e9\u00c7\u00bd\u2591\u03c0", {0x82, 0x80, 0xAB, 0xB0, 0xE3}},
      {"no-break space", "\u00a0", {0xFF}},
      {"a character the code page lacks", "a\u20acb", {'a', 0, 'b'}},
      {"the glyph of a control byte", "\u266a", {0}},
      {"invalid UTF-8 dropped", "a\xff\x80z", {'a', 'z'}},
      {"a truncated sequence", "a\xe2\x96", {'a'}},
      {"an overlong form and a surrogate dropped", "a\xc1\x81\xed\xa0\x80z", {'a', 'z'}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    Key keys[32];
    const std::size_t count = text_to_keys(c.utf8, keys, std::size(keys));
    ASSERT_EQ(count, c.bytes.size());
    for (std::size_t i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(keys[i], c.bytes[i] == 0 ? named_key(KeyId::unknown) : character_key(c.bytes[i]));
    }
  }
  Key two[2];
  EXPECT_EQ(text_to_keys("abc", two, 2), 2u) << "no more than the room given";
}

}  // namespace
}  // namespace quilby::window

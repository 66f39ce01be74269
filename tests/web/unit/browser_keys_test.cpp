// The browser's key events as the program's keys, by family: named keys by
// code, the keypad by location, Ctrl and Alt combinations by code on any
// layout, typed characters by key through code page 437, and the events
// left to the browser.
#include "platform/web/browser_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/key_combinations.h"

namespace quilby::web {
namespace {

namespace b = browser_modifier;
constexpr std::uint8_t shift = modifier::shift;
constexpr std::uint8_t ctrl = modifier::ctrl;
constexpr std::uint8_t alt = modifier::alt;
constexpr std::uint8_t pad = modifier::keypad;

struct Case {
  const char* name;
  BrowserKey event;
  std::optional<Key> key;
};

TEST(BrowserKeys, EachFamily) {
  const Case cases[] = {
      // Named keys by code, whatever the layout calls them.
      {"Home", {"Home", "Home"}, named_key(KeyId::home)},
      {"Ctrl+Right", {"ArrowRight", "ArrowRight", 0, b::ctrl}, named_key(KeyId::right, ctrl)},
      {"F12", {"F12", "F12"}, named_key(KeyId::f12)},
      {"Insert", {"Insert", "Insert"}, named_key(KeyId::insert)},
      {"Shift+Tab", {"Tab", "Tab", 0, b::shift}, named_key(KeyId::back_tab, shift)},
      {"Enter", {"Enter", "Enter"}, character_key('\r')},
      {"Backspace", {"Backspace", "Backspace"}, character_key(8)},
      {"Alt+Backspace", {"Backspace", "Backspace", 0, b::alt}, named_key(KeyId::alt_backspace, alt)},
      {"Escape", {"Escape", "Escape"}, character_key(27)},
      // The control keys, with their releases' names.
      {"Pause", {"Pause", "Pause"}, named_key(KeyId::pause)},
      {"Ctrl+Pause as Cancel", {"Pause", "Cancel", 0, b::ctrl}, named_key(KeyId::pause, ctrl)},
      {"Cancel without a code", {"", "Cancel", 0, b::ctrl}, named_key(KeyId::pause, ctrl)},
      {"Ctrl+ScrollLock", {"ScrollLock", "ScrollLock", 0, b::ctrl}, named_key(KeyId::scroll_lock, ctrl)},
      {"Ctrl+NumLock", {"NumLock", "NumLock", 3, b::ctrl}, named_key(KeyId::num_lock, ctrl)},
      {"Ctrl+PrintScreen", {"PrintScreen", "PrintScreen", 0, b::ctrl}, named_key(KeyId::print_screen, ctrl)},
      {"right Ctrl", {"ControlRight", "Control", 2, b::ctrl}, named_key(KeyId::ctrl, ctrl)},
      {"left Shift", {"ShiftLeft", "Shift", 1, b::shift}, named_key(KeyId::left_shift, shift)},
      {"Super alone", {"MetaLeft", "Meta", 1, b::meta}, named_key(KeyId::other_modifier)},
      // The keypad by location: digits with Num Lock, keys without.
      {"keypad 7", {"Numpad7", "7", location_numpad}, character_key('7', pad)},
      {"keypad Home", {"Numpad7", "Home", location_numpad}, named_key(KeyId::home, pad)},
      {"keypad 5 without Num Lock", {"Numpad5", "Clear", location_numpad}, named_key(KeyId::keypad_begin, pad)},
      {"keypad Del", {"NumpadDecimal", "Delete", location_numpad}, named_key(KeyId::del, pad)},
      {"keypad Enter", {"NumpadEnter", "Enter", location_numpad}, character_key('\r', pad)},
      {"keypad Enter, no location given", {"NumpadEnter", "Enter"}, character_key('\r', pad)},
      {"Ctrl with the keypad *", {"NumpadMultiply", "*", location_numpad, b::ctrl}, character_key('*', ctrl | pad)},
      // Ctrl and Alt by code, as on a US layout, whatever the layout types.
      {"Ctrl+C", {"KeyC", "c", 0, b::ctrl}, character_key(3, ctrl)},
      {"Ctrl+C on a Cyrillic layout", {"KeyC", "\xD1\x81", 0, b::ctrl}, character_key(3, ctrl)},
      {"Ctrl+T", {"KeyT", "t", 0, b::ctrl}, character_key(20, ctrl)},
      {"Ctrl+]", {"BracketRight", "]", 0, b::ctrl}, character_key(29, ctrl)},
      {"Ctrl+2", {"Digit2", "2", 0, b::ctrl}, named_key(KeyId::ctrl_2, ctrl)},
      {"Alt+X", {"KeyX", "x", 0, b::alt}, Key{KeyId::alt_character, 'x', alt}},
      {"Alt+Shift+X", {"KeyX", "X", 0, b::alt | b::shift}, Key{KeyId::alt_character, 'x', alt | shift}},
      {"Alt+=", {"Equal", "=", 0, b::alt}, Key{KeyId::alt_character, '=', alt}},
      {"Ctrl+Alt+X", {"KeyX", "x", 0, b::ctrl | b::alt}, unknown_key(ctrl | alt)},
      // Typed characters by key, through code page 437.
      {"a", {"KeyA", "a"}, character_key('a')},
      {"Shift+A", {"KeyA", "A", 0, b::shift}, character_key('A')},
      {"é on a French layout", {"Digit2", "\xC3\xA9"}, character_key(0x82)},
      {"AltGr+@ (Ctrl and Alt reported)", {"KeyQ", "@", 0, b::ctrl | b::alt | b::alt_graph}, character_key('@')},
      {"a block glyph", {"", "\xE2\x96\x88"}, character_key(0xDB)},
      {"the euro, which code page 437 lacks", {"KeyE", "\xE2\x82\xAC"}, unknown_key(0)},
      {"a control byte's glyph is no typed text", {"", "\xE2\x99\xAA"}, unknown_key(0)},
      {"an unnamed key", {"Lang1", "Unidentified"}, unknown_key(0)},
      // Left to the browser and the desktop.
      {"Super+L", {"KeyL", "l", 0, b::meta}, std::nullopt},
      {"an input method composing", {"KeyA", "Process"}, std::nullopt},
      {"a dead key", {"BracketLeft", "Dead"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(map_browser_key(c.event), c.key);
  }
}

}  // namespace
}  // namespace quilby::web

// A key as the keyboard delivers it: either a character code, or the name of
// a key that has none (cursor and function keys, Ins, Del), with the
// modifiers held. The key hook also sees the modifier and lock keys
// themselves and their releases.
#pragma once

#include <cstdint>

namespace quilby {

enum class KeyId : std::uint8_t {
  character,  // `code` holds the byte (Enter 13, Backspace 8, Esc 27, Ctrl+A 1, ...)
  // Keys without a character code.
  insert, del, home, end, page_up, page_down,
  up, down, left, right,
  keypad_begin,  // keypad 5 without Num Lock
  back_tab,      // Shift+Tab
  ctrl_2,        // Ctrl+2 (the null character on a terminal)
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  alt_character,  // Alt with a letter, digit, minus or equals: `code` is that ASCII character
  alt_backspace,
  // Keys the key hook acts on, and modifier and lock keys alone. They never
  // reach the keyboard buffer.
  pause, scroll_lock, num_lock, caps_lock, print_screen,
  left_shift, right_shift, ctrl, alt,
  other_modifier,  // Super, Hyper, Meta or a level shift key alone
  unknown,  // any other key: it ends a wait for any key; the line editor discards it
};

namespace modifier {
inline constexpr std::uint8_t shift = 1;
inline constexpr std::uint8_t alt = 2;
inline constexpr std::uint8_t ctrl = 4;
inline constexpr std::uint8_t keypad = 8;  // the key is on the numeric keypad
}  // namespace modifier

struct Key {
  KeyId id = KeyId::character;
  std::uint8_t code = 0;       // for character and alt_character
  std::uint8_t modifiers = 0;  // modifier:: bits held with the key

  bool has(std::uint8_t bit) const { return (modifiers & bit) != 0; }
  friend constexpr bool operator==(Key, Key) = default;
};

constexpr Key character_key(std::uint8_t code, std::uint8_t modifiers = 0) {
  return {KeyId::character, code, modifiers};
}
constexpr Key named_key(KeyId id, std::uint8_t modifiers = 0) { return {id, 0, modifiers}; }

// Whether a key that the key hook passed on goes into the keyboard buffer:
// the modifier and lock keys alone never do. A key this program has no use
// for does: it still is a key press (the closing prompt takes any key), and
// the line editor's key table discards it. PrintScreen does only with Ctrl,
// as the echo key, which also reaches normal keyboard input.
constexpr bool reaches_keyboard_buffer(const Key& key) {
  switch (key.id) {
    case KeyId::print_screen:
      return key.has(modifier::ctrl);
    case KeyId::pause: case KeyId::scroll_lock: case KeyId::num_lock: case KeyId::caps_lock:
    case KeyId::left_shift: case KeyId::right_shift: case KeyId::ctrl: case KeyId::alt:
    case KeyId::other_modifier:
      return false;
    default:
      return true;
  }
}

// One press or release, as the key hook sees it.
struct KeyEvent {
  Key key;
  bool pressed = true;
};

}  // namespace quilby

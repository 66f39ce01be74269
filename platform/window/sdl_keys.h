// The keyboard of the window: SDL key events and typed text as the keys of
// the program. Pure functions over SDL's values, so that the mapping is
// tested without a window.
//
// A key that produces text reaches the program as that text (SDL's text
// input, which knows the layout, the locks and AltGr), converted to code
// page 437; its key press only tells the event loop that text follows.
// Ctrl and Alt combinations, the keypad and the keys without text come as
// keys, and the text that the desktop may still make of them is dropped.
#pragma once

#include <SDL_keyboard.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/key.h"

namespace quilby::window {

struct MappedKey {
  Key key;
  // The press is delivered by the text event that follows it, not by the
  // key event; the key's release is still a key event.
  bool comes_as_text = false;
};

// One SDL key press or release: its key code (the layout's), its scan code
// (the key's place, for Ctrl and Alt combinations on a layout whose letters
// are not ASCII) and the modifier state of the event. Whether the keypad
// types digits (Num Lock, and Shift that turns it around) is the desktop's
// to say: `keypad_digits` is whether the key typed its digit as text. SDL's
// own Num Lock state goes by the presses it saw and can be the wrong way
// round.
MappedKey map_sdl_key(SDL_Keycode sym, SDL_Scancode scancode, std::uint16_t mod,
                      bool keypad_digits = false);

// The characters of an SDL text event as keys: each code point that code
// page 437 has as a character of 32 or more is a character key; any other
// is an unknown key (the key hook still sees it). Invalid UTF-8 is dropped.
// Returns the number of keys written, at most `capacity`.
std::size_t text_to_keys(std::string_view utf8, Key* out, std::size_t capacity);

// The Shift, Ctrl and Alt bits of an SDL modifier state. AltGr (SDL's mode
// key) is a level of the layout for text, not Alt.
std::uint8_t held_modifiers(std::uint16_t mod);

}  // namespace quilby::window

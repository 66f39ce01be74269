// The keys that Ctrl and Alt make of a key of the main block, and the key
// of a typed character, whichever keyboard reports them: the terminal's
// key decoder and the window's keys both take them from here.
#pragma once

#include <cstdint>

#include "platform/key.h"

namespace quilby {

constexpr Key unknown_key(std::uint8_t modifiers) { return named_key(KeyId::unknown, modifiers); }

constexpr Key with_modifiers(Key key, std::uint8_t modifiers) {
  key.modifiers = static_cast<std::uint8_t>(key.modifiers | modifiers);
  return key;
}

// Ctrl with the key whose ASCII character is `ascii`, as a PC keyboard
// produces it: Ctrl+A to Ctrl+Z are 1 to 26 (either case), Ctrl+[ \ ] are
// 27 to 29, Ctrl+6 and Ctrl+^ are 30, Ctrl+- and Ctrl+_ are 31, Ctrl+2 and
// Ctrl+@ are the null key, Ctrl+Space a blank. Ctrl with any other key
// produces nothing: an unknown key.
Key ctrl_key(std::uint32_t ascii, std::uint8_t held);

// The key with Alt held as well: with a letter, digit, minus or equals an
// Alt key of its own (a letter in lower case, Shift noted as a modifier),
// with Backspace Alt+Backspace, with any other character a key we do not
// use; a key without a character code keeps its name.
Key with_alt(Key key);

// A character that was typed as text: its byte when code page 437 has it as a
// printable character. The glyphs of the control bytes are not typed text
// (a typed ♪ must not be Enter), and nor are control code points.
Key text_key(char32_t code_point, std::uint8_t modifiers);

// Esc, Enter, Tab and Backspace (their control bytes) with the modifiers
// held: Shift+Tab is a key of its own, and with Alt only Backspace is. A
// keypad key or a key without a character code only gains the modifiers.
Key functional_key(Key key, std::uint8_t held);

}  // namespace quilby

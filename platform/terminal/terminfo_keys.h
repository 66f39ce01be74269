// The keys of a terminal's own description: which key capability of a
// terminfo entry is which key of this program, and the key strings made of
// them for the key decoder.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/key.h"
#include "platform/key_strings.h"
#include "platform/terminal/terminfo.h"
#include "platform/terminal/terminal_modes.h"

namespace quilby {

// A key capability: a standard one by its number in <term.h>, or an
// extended one (number none) by its name; `name` is the capability's short
// name either way.
struct KeyCapability {
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::size_t index;
  std::string_view name;
  Key key;
};

// Every key capability that is read, the keys without modifiers first: a
// string that an entry gives two keys (st's Home and keypad 7) is the
// first one's.
std::span<const KeyCapability> key_capabilities();

// The key strings of `entry`: each key capability it has that the decoder
// can match.
KeyStrings key_strings_of(const terminfo::Entry& entry);

// What the program takes from a terminal's own description.
struct TerminalDescription {
  KeyStrings keys;
  // The entry asks full-screen programs for the keypad transmit mode as
  // xterm has it (smkx, CSI ? 1 h ESC =). Its rxvt form, ESC = alone, is
  // not taken: it makes the keypad without Num Lock send ESC O p to ESC O y,
  // which other terminals send for the digits.
  bool keypad_transmit = false;
};

// The description of the entry named `terminal` (the value of $TERM) in
// `places`: no key strings and no keypad transmit mode when there is no
// such entry.
TerminalDescription describe_terminal(std::string_view terminal, const terminfo::Places& places);

}  // namespace quilby

// The bytes of character output that are not plain characters, in one
// place: the control bytes of the screen, and the prefix of the echo coding
// with the commands that may follow it. Every other byte is a character.
#pragma once

#include <cstdint>

namespace quilby {

enum class ControlCode : std::uint8_t {
  bell = 7,
  backspace = 8,  // a character, except as a command: one cell left, blanked
  tab = 9,
  line_feed = 10,
  home = 11,  // to the top of the text window
  clear = 12,
  carriage_return = 13,
  key_line = 21,  // only as a command: the function-key line on or off
  right = 28,
  left = 29,
  up = 30,
  down = 31,
  prefix = 255,  // under the echo coding: the next byte is a command
};

constexpr std::uint8_t byte_of(ControlCode code) { return static_cast<std::uint8_t>(code); }

constexpr bool is(std::uint8_t byte, ControlCode code) { return byte == byte_of(code); }

// Whether put_char writes `byte` as a character, with no control meaning.
// Without the echo coding the bytes below 32 are the control table (those
// without an entry act as characters too, but on the stream byte 0 does not);
// under the coding only the prefix and the carriage return are not
// characters.
constexpr bool written_as_character(std::uint8_t byte, bool coding) {
  return coding ? !is(byte, ControlCode::prefix) && !is(byte, ControlCode::carriage_return)
                : byte >= 32;
}

// The commands of the echo coding that only place the cursor: they write
// nothing to the stream or the printer.
constexpr bool places_cursor_only(ControlCode code) {
  switch (code) {
    case ControlCode::backspace:
    case ControlCode::home:
    case ControlCode::right:
    case ControlCode::left:
    case ControlCode::up:
    case ControlCode::down:
      return true;
    default:
      return false;
  }
}

}  // namespace quilby

// What each key does in the line editor. Pure lookups: a key from the
// keyboard, or a byte of a redirected standard input, becomes a character to
// insert or an editing action. The line editor does the rest.
#pragma once

#include <cstdint>

#include "platform/key.h"

namespace quilby {

enum class EditAction : std::uint8_t {
  insert,           // a character for the line: `byte`
  word_left,
  break_line,       // Ctrl+C: the program ends
  delete_to_end,
  word_right,
  bell,
  delete_left,      // Backspace
  tab,
  nothing,          // ends insert mode and does no more
  start_of_line,
  accept,           // Enter
  end_of_line,
  insert_toggle,
  key_line_toggle,
  erase_line,
  right,
  left,
  delete_under,     // Del
  no_effect,        // F1 to F12: their texts are empty
  discard,          // not even the pending run is put in
};

// Four bytes, so that it moves as one word.
struct alignas(4) KeyAction {
  EditAction action;
  bool ends_insert;    // insert mode goes off before the action
  std::uint8_t byte;   // the byte to insert (insert only; 0 otherwise)
  friend constexpr bool operator==(KeyAction, KeyAction) = default;
};

// A key from the keyboard.
KeyAction classify_key(const Key& key);

// A byte of a redirected standard input, taken as the character code of a
// typed key.
KeyAction classify_input_byte(std::uint8_t b);

// What ends a line of a redirected input: a carriage return, as typed; or,
// for Unix text files, a line feed as well, where a line feed right after a
// carriage return is the same line end and does nothing.
enum class InputLineEnds : std::uint8_t { carriage_return, carriage_return_or_line_feed };

// A byte of a redirected input, after the byte `previous` (0 before the
// first), under these line ends.
KeyAction classify_input_byte(std::uint8_t b, std::uint8_t previous, InputLineEnds ends);

// The bytes of a redirected input that classify_input_byte makes plain
// characters for the line, themselves: 32 to 253, and 255.
constexpr bool plain_input_byte(std::uint8_t b) { return b >= 32 && b != 254; }

}  // namespace quilby

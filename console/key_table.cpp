#include "console/key_table.h"

#include <array>
#include <cstddef>

namespace quilby {

namespace {

using A = EditAction;

// Whether an action switches insert mode off before it acts. Moving the
// cursor, cutting and accepting do; deleting a byte, tabs, the toggles and
// the bell keep it.
constexpr bool action_ends_insert(EditAction action) {
  switch (action) {
    case A::word_left:
    case A::break_line:
    case A::delete_to_end:
    case A::word_right:
    case A::nothing:
    case A::start_of_line:
    case A::accept:
    case A::end_of_line:
    case A::erase_line:
    case A::right:
    case A::left:
      return true;
    case A::insert:
    case A::bell:
    case A::delete_left:
    case A::tab:
    case A::insert_toggle:
    case A::key_line_toggle:
    case A::delete_under:
    case A::no_effect:
    case A::discard:
      return false;
  }
  return false;
}

constexpr KeyAction act(EditAction action, std::uint8_t byte = 0) {
  return {action, action_ends_insert(action), byte};
}

// The bytes 0 to 31. Ctrl+letter gives the letter's number; a few of these
// are characters of the line, the others edit it. Byte 0 is what the
// keyboard gives for Ctrl+2.
constexpr std::array<EditAction, 32> control_bytes = {
    A::bell,             //  0 Ctrl+2
    A::insert,           //  1 Ctrl+A
    A::word_left,        //  2 Ctrl+B
    A::break_line,       //  3 Ctrl+C
    A::insert,           //  4 Ctrl+D
    A::delete_to_end,    //  5 Ctrl+E
    A::word_right,       //  6 Ctrl+F
    A::bell,             //  7 Ctrl+G
    A::delete_left,      //  8 Backspace, Ctrl+H
    A::tab,              //  9 Tab, Ctrl+I
    A::nothing,          // 10 Ctrl+J
    A::start_of_line,    // 11 Ctrl+K
    A::bell,             // 12 Ctrl+L
    A::accept,           // 13 Enter, keypad Enter, Ctrl+M
    A::end_of_line,      // 14 Ctrl+N
    A::insert,           // 15 Ctrl+O
    A::insert,           // 16 Ctrl+P
    A::insert,           // 17 Ctrl+Q
    A::insert_toggle,    // 18 Ctrl+R
    A::insert,           // 19 Ctrl+S
    A::key_line_toggle,  // 20 Ctrl+T
    A::erase_line,       // 21 Ctrl+U
    A::insert,           // 22 Ctrl+V
    A::insert,           // 23 Ctrl+W
    A::insert,           // 24 Ctrl+X
    A::insert,           // 25 Ctrl+Y
    A::insert,           // 26 Ctrl+Z
    A::erase_line,       // 27 Esc
    A::right,            // 28 Ctrl+Backslash
    A::left,             // 29 Ctrl+]
    A::bell,             // 30 Ctrl+^
    A::bell,             // 31 Ctrl+_
};

// A byte below 32: a character of the line (shown as its own character) or
// an editing key.
constexpr KeyAction control_byte(std::uint8_t b) {
  const EditAction action = control_bytes[b];
  return act(action, action == A::insert ? b : std::uint8_t{0});
}

// Keys without a character code, by the modifier that wins: Alt over Ctrl
// over Shift. A combination the keyboard gives no code for is discarded.
struct NamedKeyRow {
  KeyId id;
  EditAction plain;
  EditAction shift;
  EditAction ctrl;
  EditAction alt;
};

constexpr NamedKeyRow named_keys[] = {
    //                plain             Shift             Ctrl              Alt
    {KeyId::insert,    A::insert_toggle, A::insert_toggle, A::discard,       A::discard},
    {KeyId::del,       A::delete_under,  A::delete_under,  A::discard,       A::discard},
    {KeyId::home,      A::start_of_line, A::start_of_line, A::bell,          A::discard},
    {KeyId::end,       A::end_of_line,   A::end_of_line,   A::delete_to_end, A::discard},
    {KeyId::page_up,   A::bell,          A::bell,          A::bell,          A::discard},
    {KeyId::page_down, A::bell,          A::bell,          A::bell,          A::discard},
    {KeyId::up,        A::bell,          A::bell,          A::discard,       A::discard},
    {KeyId::down,      A::bell,          A::bell,          A::discard,       A::discard},
    {KeyId::left,      A::left,          A::left,          A::word_left,     A::discard},
    {KeyId::right,     A::right,         A::right,         A::word_right,    A::discard},
    {KeyId::back_tab,  A::bell,          A::bell,          A::discard,       A::discard},
    {KeyId::ctrl_2,    A::bell,          A::bell,          A::bell,          A::discard},
    {KeyId::f1,        A::no_effect,     A::bell,          A::bell,          A::bell},
    {KeyId::f2,        A::no_effect,     A::bell,          A::bell,          A::bell},
    {KeyId::f3,        A::no_effect,     A::bell,          A::bell,          A::bell},
    {KeyId::f4,        A::no_effect,     A::bell,          A::bell,          A::bell},
    {KeyId::f5,        A::no_effect,     A::bell,          A::bell,          A::bell},
    {KeyId::f6,        A::no_effect,     A::bell,          A::bell,          A::bell},
    {KeyId::f7,        A::no_effect,     A::bell,          A::bell,          A::bell},
    {KeyId::f8,        A::no_effect,     A::bell,          A::bell,          A::bell},
    {KeyId::f9,        A::no_effect,     A::bell,          A::bell,          A::bell},
    {KeyId::f10,       A::no_effect,     A::bell,          A::bell,          A::bell},
    {KeyId::f11,       A::no_effect,     A::bell,          A::bell,          A::bell},
    {KeyId::f12,       A::no_effect,     A::bell,          A::bell,          A::bell},
    // Ctrl+PrtSc is the printer echo key; after the key hook it rings here.
    {KeyId::print_screen, A::discard,    A::discard,       A::bell,          A::discard},
    // keypad_begin, alt_backspace, unknown and the keys that the key hook
    // keeps for itself have no row: discarded.
};

// The characters that Alt turns into a key of their own.
constexpr bool alt_key_character(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '=';
}

EditAction named_key_action(const Key& key) {
  if (key.id == KeyId::alt_character) {
    return alt_key_character(key.code) ? A::bell : A::discard;
  }
  for (const NamedKeyRow& row : named_keys) {
    if (row.id != key.id) continue;
    if (key.has(modifier::alt)) return row.alt;
    if (key.has(modifier::ctrl)) return row.ctrl;
    if (key.has(modifier::shift)) return row.shift;
    return row.plain;
  }
  return A::discard;
}

constexpr std::uint8_t keyboard_discarded = 253;
constexpr std::uint8_t refused_byte = 254;

constexpr KeyAction input_byte_action(std::uint8_t b) {
  // From a stream, byte 0 stands for the character 254, and 254 itself is
  // refused.
  if (b == 0) return act(A::insert, refused_byte);
  if (b == refused_byte) return act(A::bell);
  if (b < control_bytes.size()) return control_byte(b);
  return act(A::insert, b);
}

// The action of each byte of a redirected input, looked up at once.
constexpr std::array<KeyAction, 256> input_byte_actions = [] {
  std::array<KeyAction, 256> actions{};
  for (std::size_t b = 0; b < actions.size(); ++b) actions[b] = input_byte_action(static_cast<std::uint8_t>(b));
  return actions;
}();

}  // namespace

KeyAction classify_key(const Key& key) {
  if (key.id != KeyId::character) return act(named_key_action(key));
  // Ctrl with the keypad '*' is Ctrl+PrtSc, the printer echo key. The key
  // hook acts on it; when it reaches the line as well, it rings.
  if (key.code == '*' && key.has(modifier::keypad) && key.has(modifier::ctrl)) return act(A::bell);
  // Otherwise the code alone decides: keypad Enter is 13 like Enter.
  if (key.code < control_bytes.size()) return control_byte(key.code);
  // 253 typed on the keyboard is dropped; 254 is a character like any other
  // (only a redirected input refuses it).
  if (key.code == keyboard_discarded) return act(A::discard);
  return act(A::insert, key.code);
}

KeyAction classify_input_byte(std::uint8_t b) { return input_byte_actions[b]; }

KeyAction classify_input_byte(std::uint8_t b, std::uint8_t previous, InputLineEnds ends) {
  constexpr std::uint8_t line_feed = 10;
  constexpr std::uint8_t carriage_return = 13;
  if (b == line_feed && ends == InputLineEnds::carriage_return_or_line_feed &&
      previous != carriage_return) {
    return act(A::accept);
  }
  return classify_input_byte(b);
}

}  // namespace quilby

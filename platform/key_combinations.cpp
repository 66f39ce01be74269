/*
 * Maps a key and the modifiers held with it to the key the program sees. Two 128-entry tables,
 * built at compile time and indexed by ASCII code, hold what Ctrl and Alt make of a key. The
 * lookups check the range first, then OR the held modifiers into the entry found.
 */
#include "platform/key_combinations.h"

#include <array>
#include <cstddef>

#include "platform/cp437.h"

namespace quilby {
namespace {

// A key by the ASCII code of the key it is made from; an unknown key where
// the combination makes none.
using AsciiTable = std::array<Key, 128>;

constexpr AsciiTable make_ctrl_keys() {
  AsciiTable table{};
  table.fill(unknown_key(0));
  table['2'] = table['@'] = named_key(KeyId::ctrl_2);
  table['['] = character_key(27);
  table['\\'] = character_key(28);
  table[']'] = character_key(29);
  table['6'] = table['^'] = character_key(30);
  table['-'] = table['_'] = character_key(31);
  table[' '] = character_key(' ');
  for (std::size_t c = 'a'; c <= 'z'; ++c) {
    // The low five bits give the control code: 'c' is 99, and 99 & 31 is 3.
    table[c] = table[c - 'a' + 'A'] = character_key(static_cast<std::uint8_t>(c & 31));
  }
  return table;
}
constexpr AsciiTable ctrl_keys = make_ctrl_keys();

constexpr AsciiTable make_alt_keys() {
  AsciiTable table{};
  table.fill(unknown_key(0));
  table['-'] = Key{KeyId::alt_character, '-', 0};
  table['='] = Key{KeyId::alt_character, '=', 0};
  table[8] = named_key(KeyId::alt_backspace);
  for (std::uint8_t c = '0'; c <= '9'; ++c) table[c] = Key{KeyId::alt_character, c, 0};
  for (std::uint8_t c = 'a'; c <= 'z'; ++c) {
    table[c] = Key{KeyId::alt_character, c, 0};
    // Indexed by the capital but coded in lower case: 'A' gives 'a' with Shift, a bit that
    // with_modifiers keeps.
    table[std::size_t{c} - 'a' + 'A'] = Key{KeyId::alt_character, c, modifier::shift};
  }
  return table;
}
constexpr AsciiTable alt_keys = make_alt_keys();

}  // namespace

Key ctrl_key(std::uint32_t ascii, std::uint8_t held) {
  return ascii < ctrl_keys.size() ? with_modifiers(ctrl_keys[ascii], held) : unknown_key(held);
}

Key with_alt(Key key) {
  if (key.id != KeyId::character) return with_modifiers(key, modifier::alt);
  const std::uint8_t modifiers = static_cast<std::uint8_t>(key.modifiers | modifier::alt);
  // Codes from 128 up lie outside the table.
  return key.code < alt_keys.size() ? with_modifiers(alt_keys[key.code], modifiers)
                                    : unknown_key(modifiers);
}

Key text_key(char32_t code_point, std::uint8_t modifiers) {
  const auto byte = unicode_to_cp437(code_point);
  if (!byte || *byte < 32) return unknown_key(modifiers);
  return character_key(*byte, modifiers);
}

Key functional_key(Key key, std::uint8_t held) {
  key = with_modifiers(key, held);
  if (key.has(modifier::keypad) || key.id != KeyId::character) return key;
  // Tested before Alt, so Alt+Shift+Tab is back_tab with both bits kept, while Alt+Tab goes
  // through with_alt and comes out unknown.
  if (key.code == '\t' && key.has(modifier::shift)) return named_key(KeyId::back_tab, key.modifiers);
  return key.has(modifier::alt) ? with_alt(key) : key;
}

}  // namespace quilby

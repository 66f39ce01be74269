#include "platform/web/browser_keys.h"

#include <array>

#include "platform/cp437.h"
#include "platform/key_combinations.h"

namespace quilby::web {

namespace {

struct NamedEntry {
  std::string_view code;
  KeyId id;
};

// Keys that are a name of their own, whatever the modifiers; Pause keeps
// its name with Ctrl held (the browser may call it "Cancel" then).
constexpr NamedEntry named_keys[] = {
    {"Insert", KeyId::insert},         {"Delete", KeyId::del},
    {"Home", KeyId::home},             {"End", KeyId::end},
    {"PageUp", KeyId::page_up},        {"PageDown", KeyId::page_down},
    {"ArrowUp", KeyId::up},            {"ArrowDown", KeyId::down},
    {"ArrowLeft", KeyId::left},        {"ArrowRight", KeyId::right},
    {"F1", KeyId::f1},                 {"F2", KeyId::f2},
    {"F3", KeyId::f3},                 {"F4", KeyId::f4},
    {"F5", KeyId::f5},                 {"F6", KeyId::f6},
    {"F7", KeyId::f7},                 {"F8", KeyId::f8},
    {"F9", KeyId::f9},                 {"F10", KeyId::f10},
    {"F11", KeyId::f11},               {"F12", KeyId::f12},
    {"Pause", KeyId::pause},           {"ScrollLock", KeyId::scroll_lock},
    {"NumLock", KeyId::num_lock},      {"CapsLock", KeyId::caps_lock},
    {"PrintScreen", KeyId::print_screen},
    {"ShiftLeft", KeyId::left_shift},  {"ShiftRight", KeyId::right_shift},
    {"ControlLeft", KeyId::ctrl},      {"ControlRight", KeyId::ctrl},
    {"AltLeft", KeyId::alt},           {"AltRight", KeyId::alt},
    {"MetaLeft", KeyId::other_modifier}, {"MetaRight", KeyId::other_modifier},
};

// The keypad without Num Lock: the browser's `key` names the key it is.
constexpr NamedEntry keypad_keys[] = {
    {"Insert", KeyId::insert},       {"End", KeyId::end},
    {"ArrowDown", KeyId::down},      {"PageDown", KeyId::page_down},
    {"ArrowLeft", KeyId::left},      {"Clear", KeyId::keypad_begin},
    {"ArrowRight", KeyId::right},    {"Home", KeyId::home},
    {"ArrowUp", KeyId::up},          {"PageUp", KeyId::page_up},
    {"Delete", KeyId::del},
};

struct CharacterEntry {
  std::string_view code;
  char character;
};

// The keys whose control byte is their character code.
constexpr CharacterEntry functional_keys[] = {
    {"Escape", 27}, {"Enter", '\r'}, {"Tab", '\t'}, {"Backspace", 8},
};

// The ASCII character of a key of the main block on a US layout, by its
// place: for Ctrl and Alt combinations, whatever the layout.
constexpr CharacterEntry us_layout[] = {
    {"Digit0", '0'}, {"Digit1", '1'}, {"Digit2", '2'}, {"Digit3", '3'}, {"Digit4", '4'},
    {"Digit5", '5'}, {"Digit6", '6'}, {"Digit7", '7'}, {"Digit8", '8'}, {"Digit9", '9'},
    {"Space", ' '},         {"Minus", '-'},       {"Equal", '='},
    {"BracketLeft", '['},   {"BracketRight", ']'}, {"Backslash", '\\'},
    {"Semicolon", ';'},     {"Quote", '\''},      {"Backquote", '`'},
    {"Comma", ','},         {"Period", '.'},      {"Slash", '/'},
};

template <std::size_t N>
std::optional<KeyId> find_name(const NamedEntry (&table)[N], std::string_view name) {
  for (const NamedEntry& entry : table) {
    if (entry.code == name) return entry.id;
  }
  return std::nullopt;
}

template <std::size_t N>
std::optional<char> find_character(const CharacterEntry (&table)[N], std::string_view code) {
  for (const CharacterEntry& entry : table) {
    if (entry.code == code) return entry.character;
  }
  return std::nullopt;
}

// The US layout's character of the key at `code`: "KeyA" to "KeyZ" are the
// letters in lower case.
std::optional<char> us_character(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    return static_cast<char>(code[3] - 'A' + 'a');
  }
  return find_character(us_layout, code);
}

// The one character that `key` holds, or nothing when it is a key's name
// ("Enter", "Unidentified") or more than one character.
std::optional<char32_t> single_character(std::string_view key) {
  if (key.empty()) return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(key.data());
  const Utf8Char c = decode_utf8(bytes, key.size());
  if (c.status != Utf8Char::Status::valid || c.length != key.size()) return std::nullopt;
  return c.code_point;
}

std::uint8_t held_modifiers(std::uint8_t browser) {
  std::uint8_t held = 0;
  if ((browser & browser_modifier::shift) != 0) held |= modifier::shift;
  if ((browser & browser_modifier::ctrl) != 0) held |= modifier::ctrl;
  if ((browser & browser_modifier::alt) != 0) held |= modifier::alt;
  return held;
}

std::optional<Key> keypad_key(const BrowserKey& event, std::uint8_t held) {
  const auto on_keypad = static_cast<std::uint8_t>(held | modifier::keypad);
  if (event.key == "Enter") return character_key('\r', on_keypad);
  if (const auto c = single_character(event.key); c && *c < 128) {
    return character_key(static_cast<std::uint8_t>(*c), on_keypad);
  }
  if (const auto id = find_name(keypad_keys, event.key)) return named_key(*id, on_keypad);
  return unknown_key(on_keypad);
}

}  // namespace

std::optional<Key> map_browser_key(const BrowserKey& event) {
  const bool meta = (event.modifiers & browser_modifier::meta) != 0;
  const bool alt_graph = (event.modifiers & browser_modifier::alt_graph) != 0;
  // The desktop's and the browser's own combinations; an input method's
  // or a dead key's composing, whose character comes with a later key.
  if (event.key == "Process" || event.key == "Dead") return std::nullopt;
  if (meta && event.code != "MetaLeft" && event.code != "MetaRight") return std::nullopt;

  // AltGr gives the layout's characters: it is no Ctrl and no Alt (some
  // systems report it as both).
  const std::uint8_t held = held_modifiers(
      alt_graph ? static_cast<std::uint8_t>(event.modifiers & browser_modifier::shift)
                : event.modifiers);
  if (event.code == "Pause" || event.key == "Cancel") return named_key(KeyId::pause, held);
  // Before the keypad: a browser may place Num Lock on it.
  if (const auto id = find_name(named_keys, event.code)) return named_key(*id, held);
  // The keypad by its location; by its code too, should a browser leave
  // the location out.
  if (event.location == location_numpad || event.code.starts_with("Numpad")) {
    return keypad_key(event, held);
  }
  if (event.key == "AltGraph") return named_key(KeyId::other_modifier, held);
  if (const auto c = find_character(functional_keys, event.code)) {
    return functional_key(character_key(static_cast<std::uint8_t>(*c)), held);
  }

  const bool ctrl = (held & modifier::ctrl) != 0;
  const bool alt = (held & modifier::alt) != 0;
  if (ctrl || alt) {
    if (ctrl && alt) return unknown_key(held);
    const auto c = us_character(event.code);
    if (!c) return unknown_key(held);
    const auto ascii = static_cast<std::uint8_t>(*c);
    return ctrl ? ctrl_key(ascii, held) : with_alt(character_key(ascii, held));
  }
  // A typed character: its byte when code page 437 has it, else a key
  // without a code (the key hook still sees it). Shift made the character
  // and is no part of the key, as for the window's typed text.
  if (const auto c = single_character(event.key)) return text_key(*c, 0);
  return unknown_key(held);
}

}  // namespace quilby::web

#include "platform/window/sdl_keys.h"

#include <array>

#include "platform/cp437.h"

namespace quilby::window {

namespace {

struct NamedEntry {
  SDL_Keycode sym;
  KeyId id;
};

// Keys that are a name of their own, whatever the modifiers. The Pause,
// PrintScreen and lock keys keep their names with Ctrl held (X calls
// Ctrl+Pause "Break", SDL goes by the key).
constexpr NamedEntry named_keys[] = {
    {SDLK_INSERT, KeyId::insert},        {SDLK_DELETE, KeyId::del},
    {SDLK_HOME, KeyId::home},            {SDLK_END, KeyId::end},
    {SDLK_PAGEUP, KeyId::page_up},       {SDLK_PAGEDOWN, KeyId::page_down},
    {SDLK_UP, KeyId::up},                {SDLK_DOWN, KeyId::down},
    {SDLK_LEFT, KeyId::left},            {SDLK_RIGHT, KeyId::right},
    {SDLK_F1, KeyId::f1},                {SDLK_F2, KeyId::f2},
    {SDLK_F3, KeyId::f3},                {SDLK_F4, KeyId::f4},
    {SDLK_F5, KeyId::f5},                {SDLK_F6, KeyId::f6},
    {SDLK_F7, KeyId::f7},                {SDLK_F8, KeyId::f8},
    {SDLK_F9, KeyId::f9},                {SDLK_F10, KeyId::f10},
    {SDLK_F11, KeyId::f11},              {SDLK_F12, KeyId::f12},
    {SDLK_PAUSE, KeyId::pause},          {SDLK_SCROLLLOCK, KeyId::scroll_lock},
    {SDLK_NUMLOCKCLEAR, KeyId::num_lock}, {SDLK_CAPSLOCK, KeyId::caps_lock},
    {SDLK_PRINTSCREEN, KeyId::print_screen},
    {SDLK_LSHIFT, KeyId::left_shift},    {SDLK_RSHIFT, KeyId::right_shift},
    {SDLK_LCTRL, KeyId::ctrl},           {SDLK_RCTRL, KeyId::ctrl},
    {SDLK_LALT, KeyId::alt},             {SDLK_RALT, KeyId::alt},
};

// The keypad: its character when it types digits, and the key it is when
// it does not.
struct KeypadEntry {
  SDL_Keycode sym;
  char character;
  KeyId without_num_lock;  // KeyId::character: the same character either way
};

constexpr KeypadEntry keypad_keys[] = {
    {SDLK_KP_0, '0', KeyId::insert},    {SDLK_KP_1, '1', KeyId::end},
    {SDLK_KP_2, '2', KeyId::down},      {SDLK_KP_3, '3', KeyId::page_down},
    {SDLK_KP_4, '4', KeyId::left},      {SDLK_KP_5, '5', KeyId::keypad_begin},
    {SDLK_KP_6, '6', KeyId::right},     {SDLK_KP_7, '7', KeyId::home},
    {SDLK_KP_8, '8', KeyId::up},        {SDLK_KP_9, '9', KeyId::page_up},
    {SDLK_KP_PERIOD, '.', KeyId::del},
    {SDLK_KP_DIVIDE, '/', KeyId::character},   {SDLK_KP_MULTIPLY, '*', KeyId::character},
    {SDLK_KP_MINUS, '-', KeyId::character},    {SDLK_KP_PLUS, '+', KeyId::character},
    {SDLK_KP_ENTER, '\r', KeyId::character},   {SDLK_KP_EQUALS, '=', KeyId::character},
    {SDLK_KP_COMMA, ',', KeyId::character},
};

// The ASCII character of a key of the main block on a US layout, by its
// place: for Ctrl and Alt combinations when the layout's key is not ASCII.
constexpr std::array<char, SDL_SCANCODE_SLASH + 1> make_us_layout() {
  std::array<char, SDL_SCANCODE_SLASH + 1> table{};
  for (int i = 0; i < 26; ++i) table[static_cast<std::size_t>(SDL_SCANCODE_A + i)] = static_cast<char>('a' + i);
  for (int i = 0; i < 9; ++i) table[static_cast<std::size_t>(SDL_SCANCODE_1 + i)] = static_cast<char>('1' + i);
  table[SDL_SCANCODE_0] = '0';
  table[SDL_SCANCODE_SPACE] = ' ';
  table[SDL_SCANCODE_MINUS] = '-';
  table[SDL_SCANCODE_EQUALS] = '=';
  table[SDL_SCANCODE_LEFTBRACKET] = '[';
  table[SDL_SCANCODE_RIGHTBRACKET] = ']';
  table[SDL_SCANCODE_BACKSLASH] = '\\';
  table[SDL_SCANCODE_SEMICOLON] = ';';
  table[SDL_SCANCODE_APOSTROPHE] = '\'';
  table[SDL_SCANCODE_GRAVE] = '`';
  table[SDL_SCANCODE_COMMA] = ',';
  table[SDL_SCANCODE_PERIOD] = '.';
  table[SDL_SCANCODE_SLASH] = '/';
  return table;
}
constexpr auto us_layout = make_us_layout();

constexpr Key unknown_key(std::uint8_t held) { return named_key(KeyId::unknown, held); }

// Ctrl with a key of the main block, as a PC keyboard produces it: Ctrl+A to
// Ctrl+Z are 1 to 26, Ctrl+[ \ ] 6 - are 27 to 31, Ctrl+2 is the null key,
// Ctrl+Space a blank. Ctrl with any other key produces nothing.
Key ctrl_key(char c, std::uint8_t held) {
  if (c >= 'a' && c <= 'z') return character_key(static_cast<std::uint8_t>(c & 31), held);
  switch (c) {
    case '2': return named_key(KeyId::ctrl_2, held);
    case '[': return character_key(27, held);
    case '\\': return character_key(28, held);
    case ']': return character_key(29, held);
    case '6': return character_key(30, held);
    case '-': return character_key(31, held);
    case ' ': return character_key(' ', held);
    default: return unknown_key(held);
  }
}

// Alt with a letter, digit, minus or equals is an Alt key of its own (the
// letter in lower case, Shift among the modifiers); with any other key it is
// a key this program has no use for.
Key alt_key(char c, std::uint8_t held) {
  const bool own = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '=';
  return own ? Key{KeyId::alt_character, static_cast<std::uint8_t>(c), held} : unknown_key(held);
}

// Esc, Enter, Tab and Backspace: their control byte. Shift+Tab is a key of
// its own; with Alt only Backspace is.
Key functional_key(std::uint8_t code, std::uint8_t held) {
  if (code == '\t' && (held & modifier::shift) != 0) return named_key(KeyId::back_tab, held);
  if ((held & modifier::alt) != 0) {
    return code == 8 ? named_key(KeyId::alt_backspace, held) : unknown_key(held);
  }
  return character_key(code, held);
}

bool is_text_key(SDL_Keycode sym) {
  return (sym >= 32 && sym < 127) || (sym >= 128 && (sym & SDLK_SCANCODE_MASK) == 0);
}

// The character that a text key shows unshifted, for its release.
Key text_key_release(SDL_Keycode sym, std::uint8_t held) {
  const auto byte = unicode_to_cp437(static_cast<char32_t>(sym));
  return byte && *byte >= 32 ? character_key(*byte, held) : unknown_key(held);
}

}  // namespace

std::uint8_t held_modifiers(std::uint16_t mod) {
  std::uint8_t held = 0;
  if ((mod & KMOD_SHIFT) != 0) held |= modifier::shift;
  if ((mod & KMOD_CTRL) != 0) held |= modifier::ctrl;
  if ((mod & KMOD_ALT) != 0) held |= modifier::alt;
  return held;
}

MappedKey map_sdl_key(SDL_Keycode sym, SDL_Scancode scancode, std::uint16_t mod,
                      bool keypad_digits) {
  const std::uint8_t held = held_modifiers(mod);
  for (const NamedEntry& entry : named_keys) {
    if (entry.sym == sym) return {named_key(entry.id, held)};
  }
  for (const KeypadEntry& entry : keypad_keys) {
    if (entry.sym != sym) continue;
    const std::uint8_t on_keypad = static_cast<std::uint8_t>(held | modifier::keypad);
    if (entry.without_num_lock == KeyId::character || keypad_digits) {
      return {character_key(static_cast<std::uint8_t>(entry.character), on_keypad)};
    }
    return {named_key(entry.without_num_lock, on_keypad)};
  }
  switch (sym) {
    case SDLK_ESCAPE: return {functional_key(27, held)};
    case SDLK_RETURN: return {functional_key(13, held)};
    case SDLK_TAB: return {functional_key(9, held)};
    case SDLK_BACKSPACE: return {functional_key(8, held)};
    default: break;
  }
  const bool ctrl = (held & modifier::ctrl) != 0;
  const bool alt = (held & modifier::alt) != 0;
  // A key that SDL has no name for may still type text (a character that
  // the layout has and SDL's key codes lack).
  if (sym == SDLK_UNKNOWN) return {unknown_key(held), !ctrl && !alt};
  if (!is_text_key(sym)) return {unknown_key(held)};

  if (!ctrl && !alt) return {text_key_release(sym, held), true};
  if (ctrl && alt) return {unknown_key(held)};
  // Ctrl and Alt combinations go by the key's place on a US layout when the
  // layout's key is not ASCII (a Cyrillic layout).
  char c = sym < 128 ? static_cast<char>(sym) : '\0';
  if (c == '\0' && scancode >= 0 && static_cast<std::size_t>(scancode) < us_layout.size()) {
    c = us_layout[static_cast<std::size_t>(scancode)];
  }
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (c == '\0') return {unknown_key(held)};
  return {ctrl ? ctrl_key(c, held) : alt_key(c, held)};
}

std::size_t text_to_keys(std::string_view utf8, std::uint8_t modifiers, Key* out,
                         std::size_t capacity) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < utf8.size() && count < capacity) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    int length = 0;
    char32_t code_point = 0;
    if (lead < 0x80) {
      length = 1;
      code_point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code_point = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code_point = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code_point = lead & 0x07u;
    } else {
      ++i;  // a stray continuation byte or an invalid lead
      continue;
    }
    if (i + static_cast<std::size_t>(length) > utf8.size()) break;
    bool valid = true;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(utf8[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      code_point = (code_point << 6) | (next & 0x3Fu);
    }
    if (!valid) {
      ++i;
      continue;
    }
    i += static_cast<std::size_t>(length);
    const auto byte = unicode_to_cp437(code_point);
    out[count++] = byte && *byte >= 32 ? character_key(*byte, modifiers)
                                       : named_key(KeyId::unknown, modifiers);
  }
  return count;
}

}  // namespace quilby::window

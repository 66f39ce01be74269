#include "platform/window/sdl_keys.h"

#include <array>

#include "platform/cp437.h"
#include "platform/key_combinations.h"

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

bool is_text_key(SDL_Keycode sym) {
  return (sym >= 32 && sym < 127) || (sym >= 128 && (sym & SDLK_SCANCODE_MASK) == 0);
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
    case SDLK_ESCAPE: return {functional_key(character_key(27), held)};
    case SDLK_RETURN: return {functional_key(character_key(13), held)};
    case SDLK_TAB: return {functional_key(character_key(9), held)};
    case SDLK_BACKSPACE: return {functional_key(character_key(8), held)};
    default: break;
  }
  const bool ctrl = (held & modifier::ctrl) != 0;
  const bool alt = (held & modifier::alt) != 0;
  // A key that SDL has no name for may still type text (a character that
  // the layout has and SDL's key codes lack).
  if (sym == SDLK_UNKNOWN) return {unknown_key(held), !ctrl && !alt};
  if (!is_text_key(sym)) return {unknown_key(held)};

  // The release of a key that makes text: the character it shows unshifted.
  if (!ctrl && !alt) return {text_key(static_cast<char32_t>(sym), held), true};
  if (ctrl && alt) return {unknown_key(held)};
  // Ctrl and Alt combinations go by the key's place on a US layout when the
  // layout's key is not ASCII (a Cyrillic layout).
  char c = sym < 128 ? static_cast<char>(sym) : '\0';
  if (c == '\0' && scancode >= 0 && static_cast<std::size_t>(scancode) < us_layout.size()) {
    c = us_layout[static_cast<std::size_t>(scancode)];
  }
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (c == '\0') return {unknown_key(held)};
  const auto ascii = static_cast<std::uint8_t>(c);
  return {ctrl ? ctrl_key(ascii, held) : with_alt(character_key(ascii, held))};
}

std::size_t text_to_keys(std::string_view utf8, Key* out, std::size_t capacity) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < utf8.size() && count < capacity) {
    const Utf8Char c = decode_utf8(bytes + i, utf8.size() - i);
    if (c.status == Utf8Char::Status::incomplete) break;
    i += c.length;
    if (c.status == Utf8Char::Status::valid) out[count++] = text_key(c.code_point, 0);
  }
  return count;
}

}  // namespace quilby::window

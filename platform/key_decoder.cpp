#include "platform/key_decoder.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <initializer_list>

#include "platform/cp437.h"
#include "platform/key_combinations.h"

namespace quilby {
namespace {

constexpr std::uint8_t esc = 0x1B;

// ---------------------------------------------------------------------------
// The key tables: every byte-to-key mapping of the decoder lives here.

struct Slot {
  Key key{};
  bool known = false;
};

struct Entry {
  std::uint32_t code;
  Key key;
};

// A dense table over the codes first .. first + N - 1.
template <std::size_t N>
constexpr std::array<Slot, N> make_table(std::uint32_t first, std::initializer_list<Entry> entries) {
  std::array<Slot, N> table{};
  for (const Entry& entry : entries) table[entry.code - first] = {entry.key, true};
  return table;
}

template <std::size_t N>
constexpr Slot look_up(const std::array<Slot, N>& table, std::uint32_t first, std::uint32_t code) {
  if (code < first || code - first >= N) return {};
  return table[code - first];
}

constexpr Key keypad_character(char c) {
  return character_key(static_cast<std::uint8_t>(c), modifier::keypad);
}
constexpr Key keypad_key(KeyId id) { return named_key(id, modifier::keypad); }

// CSI 1 ; mods X: the key named by the final byte X.
constexpr auto csi_final_keys = make_table<128>(0, {
    {'A', named_key(KeyId::up)},         {'B', named_key(KeyId::down)},
    {'C', named_key(KeyId::right)},      {'D', named_key(KeyId::left)},
    {'E', keypad_key(KeyId::keypad_begin)},
    {'F', named_key(KeyId::end)},        {'H', named_key(KeyId::home)},
    {'P', named_key(KeyId::f1)},         {'Q', named_key(KeyId::f2)},
    {'R', named_key(KeyId::f3)},         {'S', named_key(KeyId::f4)},
    {'Z', named_key(KeyId::back_tab, modifier::shift)},
    // The rxvt family's Shift with the cursor keys.
    {'a', named_key(KeyId::up, modifier::shift)},    {'b', named_key(KeyId::down, modifier::shift)},
    {'c', named_key(KeyId::right, modifier::shift)}, {'d', named_key(KeyId::left, modifier::shift)},
});

// CSI number ; mods ~ (VT220, xterm, rxvt, the Linux console); the rxvt
// family ends the same numbers with $ for Shift, ^ for Ctrl and @ for both.
constexpr auto tilde_keys = make_table<25>(0, {
    {1, named_key(KeyId::home)},       {2, named_key(KeyId::insert)},
    {3, named_key(KeyId::del)},        {4, named_key(KeyId::end)},
    {5, named_key(KeyId::page_up)},    {6, named_key(KeyId::page_down)},
    {7, named_key(KeyId::home)},       {8, named_key(KeyId::end)},
    {11, named_key(KeyId::f1)},        {12, named_key(KeyId::f2)},
    {13, named_key(KeyId::f3)},        {14, named_key(KeyId::f4)},
    {15, named_key(KeyId::f5)},        {17, named_key(KeyId::f6)},
    {18, named_key(KeyId::f7)},        {19, named_key(KeyId::f8)},
    {20, named_key(KeyId::f9)},        {21, named_key(KeyId::f10)},
    {23, named_key(KeyId::f11)},       {24, named_key(KeyId::f12)},
});

// CSI [ X: the function keys of the Linux console.
constexpr auto linux_console_keys = make_table<128>(0, {
    {'A', named_key(KeyId::f1)}, {'B', named_key(KeyId::f2)}, {'C', named_key(KeyId::f3)},
    {'D', named_key(KeyId::f4)}, {'E', named_key(KeyId::f5)},
});

// SS3 X: cursor keys in application mode, F1 to F4, and the keypad in
// application mode.
constexpr auto ss3_keys = make_table<128>(0, {
    {'A', named_key(KeyId::up)},     {'B', named_key(KeyId::down)},
    {'C', named_key(KeyId::right)},  {'D', named_key(KeyId::left)},
    {'E', keypad_key(KeyId::keypad_begin)},
    {'F', named_key(KeyId::end)},    {'H', named_key(KeyId::home)},
    {'P', named_key(KeyId::f1)},     {'Q', named_key(KeyId::f2)},
    {'R', named_key(KeyId::f3)},     {'S', named_key(KeyId::f4)},
    // The rxvt family's Ctrl with the cursor keys.
    {'a', named_key(KeyId::up, modifier::ctrl)},     {'b', named_key(KeyId::down, modifier::ctrl)},
    {'c', named_key(KeyId::right, modifier::ctrl)},  {'d', named_key(KeyId::left, modifier::ctrl)},
    {'M', keypad_character('\r')},   {'X', keypad_character('=')},
    {'j', keypad_character('*')},    {'k', keypad_character('+')},
    {'l', keypad_character(',')},    {'m', keypad_character('-')},
    {'n', keypad_character('.')},    {'o', keypad_character('/')},
    {'p', keypad_character('0')},    {'q', keypad_character('1')},
    {'r', keypad_character('2')},    {'s', keypad_character('3')},
    {'t', keypad_character('4')},    {'u', keypad_character('5')},
    {'v', keypad_character('6')},    {'w', keypad_character('7')},
    {'x', keypad_character('8')},    {'y', keypad_character('9')},
});

// The kitty protocol's codes for keys that are not text: the control keys
// that it reports by their ASCII code, and the keys of the private use area
// from 57344 on. A private-use code missing here is a key we do not use.
constexpr std::uint32_t private_use_first = 57344;
constexpr std::uint32_t private_use_last = 63743;

constexpr auto kitty_control_keys = make_table<128>(0, {
    {9, character_key(9)}, {13, character_key(13)}, {27, character_key(27)},
    {127, character_key(8)},  // Backspace
});

constexpr auto kitty_private_keys = make_table<112>(private_use_first, {
    {57358, named_key(KeyId::caps_lock)},    {57359, named_key(KeyId::scroll_lock)},
    {57360, named_key(KeyId::num_lock)},     {57361, named_key(KeyId::print_screen)},
    {57362, named_key(KeyId::pause)},
    {57399, keypad_character('0')}, {57400, keypad_character('1')},
    {57401, keypad_character('2')}, {57402, keypad_character('3')},
    {57403, keypad_character('4')}, {57404, keypad_character('5')},
    {57405, keypad_character('6')}, {57406, keypad_character('7')},
    {57407, keypad_character('8')}, {57408, keypad_character('9')},
    {57409, keypad_character('.')}, {57410, keypad_character('/')},
    {57411, keypad_character('*')}, {57412, keypad_character('-')},
    {57413, keypad_character('+')}, {57414, keypad_character('\r')},
    {57415, keypad_character('=')}, {57416, keypad_character(',')},
    // The keypad without Num Lock.
    {57417, keypad_key(KeyId::left)},    {57418, keypad_key(KeyId::right)},
    {57419, keypad_key(KeyId::up)},      {57420, keypad_key(KeyId::down)},
    {57421, keypad_key(KeyId::page_up)}, {57422, keypad_key(KeyId::page_down)},
    {57423, keypad_key(KeyId::home)},    {57424, keypad_key(KeyId::end)},
    {57425, keypad_key(KeyId::insert)},  {57426, keypad_key(KeyId::del)},
    {57427, keypad_key(KeyId::keypad_begin)},
    // The modifier keys themselves; Super, Hyper, Meta and the level shifts
    // are not ours, but they are modifiers all the same.
    {57441, named_key(KeyId::left_shift)},  {57442, named_key(KeyId::ctrl)},
    {57443, named_key(KeyId::alt)},         {57444, named_key(KeyId::other_modifier)},
    {57445, named_key(KeyId::other_modifier)}, {57446, named_key(KeyId::other_modifier)},
    {57447, named_key(KeyId::right_shift)},
    {57448, named_key(KeyId::ctrl)},        {57449, named_key(KeyId::alt)},
    {57450, named_key(KeyId::other_modifier)}, {57451, named_key(KeyId::other_modifier)},
    {57452, named_key(KeyId::other_modifier)}, {57453, named_key(KeyId::other_modifier)},
    {57454, named_key(KeyId::other_modifier)},
});

// ---------------------------------------------------------------------------
// Keys from their parts.

// The mods field of the kitty protocol and of xterm: 1 + bits, shift 1,
// alt 2, ctrl 4, super 8, hyper 16, meta 32, caps lock 64, num lock 128.
// Only Shift, Alt and Ctrl are ours; the lock bits in particular are masked.
std::uint8_t held_modifiers(std::uint32_t mods_field) {
  const std::uint32_t bits = mods_field > 0 ? mods_field - 1 : 0;
  std::uint8_t held = 0;
  if ((bits & 1) != 0) held |= modifier::shift;
  if ((bits & 2) != 0) held |= modifier::alt;
  if ((bits & 4) != 0) held |= modifier::ctrl;
  return held;
}

// A key event of the kitty protocol (or of xterm's modifyOtherKeys): the
// key's code, the shifted and base-layout codes when reported (0 when not),
// the text it produced when reported (0 when not), and the modifiers held.
struct KittyKey {
  std::uint32_t code = 0;
  std::uint32_t shifted = 0;
  std::uint32_t base = 0;
  std::uint32_t text = 0;
  std::uint8_t held = 0;
};

Key kitty_key(const KittyKey& k) {
  const Slot control = look_up(kitty_control_keys, 0, k.code);
  if (control.known) return functional_key(control.key, k.held);
  if (k.code >= private_use_first && k.code <= private_use_last) {
    const Slot slot = look_up(kitty_private_keys, private_use_first, k.code);
    return slot.known ? functional_key(slot.key, k.held) : unknown_key(k.held);
  }
  // Text keys. The text they produced wins: it is what the keyboard layout,
  // the locks, AltGr or Option made of the key.
  if (k.text >= 0x20) return text_key(k.text, k.held);
  const bool ctrl = (k.held & modifier::ctrl) != 0;
  const bool alt = (k.held & modifier::alt) != 0;
  if (ctrl || alt) {
    // Ctrl and Alt combinations go by the key's place on a US layout: the
    // base-layout code when the key itself is not ASCII (a Cyrillic layout).
    const std::uint32_t ascii = k.code < 128 ? k.code : k.base;
    if (ctrl && alt) return unknown_key(k.held);
    if (ctrl) return ctrl_key(ascii, k.held);
    if (ascii == 0 || ascii >= 128) return unknown_key(k.held);
    return with_alt(character_key(static_cast<std::uint8_t>(ascii), k.held));
  }
  std::uint32_t code_point = k.code;
  if ((k.held & modifier::shift) != 0) {
    if (k.shifted != 0) {
      code_point = k.shifted;
    } else if (code_point >= 'a' && code_point <= 'z') {
      code_point -= 'a' - 'A';
    }
  }
  return text_key(code_point, k.held);
}

// ---------------------------------------------------------------------------
// Control sequences: lexed into parameters first, then mapped.

constexpr std::size_t max_fields = 3;  // code ; mods ; text
constexpr std::size_t max_parts = 3;   // code : shifted : base
constexpr std::uint32_t value_ceiling = 999'999'999;

struct Field {
  std::array<std::uint32_t, max_parts> value{};
  std::array<bool, max_parts> given{};
  std::uint8_t parts = 1;  // saturates at 255
};

struct CsiParameters {
  std::uint8_t prefix = 0;  // one of < = > ? before the parameters, or 0
  bool intermediate = false;
  bool malformed = false;
  std::uint8_t fields = 1;  // saturates at 255; only the first max_fields are kept
  std::array<Field, max_fields> field{};

  bool given(std::size_t f, std::size_t p) const { return f < fields && field[f].given[p]; }
  std::uint32_t value(std::size_t f, std::size_t p, std::uint32_t fallback) const {
    return given(f, p) ? field[f].value[p] : fallback;
  }
};

void saturating_increment(std::uint8_t& count) {
  if (count < 255) ++count;
}

// The bytes between "ESC [" and the final byte.
CsiParameters lex_parameters(const std::uint8_t* bytes, std::size_t count) {
  CsiParameters csi;
  std::size_t i = 0;
  if (count > 0 && bytes[0] >= 0x3C && bytes[0] <= 0x3F) csi.prefix = bytes[i++];
  std::size_t f = 0;
  std::size_t p = 0;
  for (; i < count; ++i) {
    const std::uint8_t c = bytes[i];
    if (c >= 0x20 && c <= 0x2F) {
      csi.intermediate = true;
      continue;
    }
    if (csi.intermediate || c >= 0x3C) {  // parameters after an intermediate, or a late prefix
      csi.malformed = true;
      continue;
    }
    if (c == ';') {
      saturating_increment(csi.fields);
      ++f;
      p = 0;
      continue;
    }
    if (c == ':') {
      if (f < max_fields) saturating_increment(csi.field[f].parts);
      ++p;
      continue;
    }
    if (f >= max_fields || p >= max_parts) continue;
    std::uint32_t& value = csi.field[f].value[p];
    const auto digit = static_cast<std::uint32_t>(c - '0');
    value = value > (value_ceiling - 9) / 10 ? value_ceiling : value * 10 + digit;
    csi.field[f].given[p] = true;
  }
  return csi;
}

// What a decoding step found at the front of the buffer.
struct Step {
  enum class Kind : std::uint8_t { produced, dropped, incomplete };
  Kind kind = Kind::incomplete;
  std::size_t length = 0;  // bytes used up
  Decoded result{};
};

Step produce(std::size_t length, Key key, bool pressed = true) {
  Step step{Step::Kind::produced, length, {}};
  step.result.status = Decoded::Status::key;
  step.result.event = {key, pressed};
  return step;
}

Step produce_reply(std::size_t length, TerminalReply::Kind kind, std::uint32_t value) {
  Step step{Step::Kind::produced, length, {}};
  step.result.status = Decoded::Status::reply;
  step.result.reply = {kind, static_cast<int>(value)};
  return step;
}

Step drop(std::size_t length) { return {Step::Kind::dropped, length, {}}; }
Step incomplete() { return {}; }

// The rxvt family's endings of CSI number: $ Shift, ^ Ctrl, @ Ctrl and Shift.
constexpr std::uint8_t rxvt_ending_modifiers(std::uint8_t final_byte) {
  switch (final_byte) {
    case '$': return modifier::shift;
    case '^': return modifier::ctrl;
    case '@': return modifier::ctrl | modifier::shift;
    default: return 0;
  }
}

Step produce_tilde_key(std::size_t length, std::uint32_t number, std::uint8_t held, bool pressed = true) {
  const Slot slot = look_up(tilde_keys, 0, number);
  return produce(length, slot.known ? with_modifiers(slot.key, held) : unknown_key(held), pressed);
}

Step map_sequence(const CsiParameters& csi, std::uint8_t final_byte, std::size_t length) {
  if (csi.malformed || csi.intermediate) return drop(length);
  if (csi.prefix == '?') {
    if (final_byte == 'u') return produce_reply(length, TerminalReply::Kind::kitty_flags, csi.value(0, 0, 0));
    if (final_byte == 'c') {
      return produce_reply(length, TerminalReply::Kind::device_attributes, csi.value(0, 0, 0));
    }
    return drop(length);
  }
  if (csi.prefix != 0) return drop(length);

  // mods[:event]: event 1 press, 2 repeat, 3 release.
  const std::uint8_t held = held_modifiers(csi.value(1, 0, 1));
  const std::uint32_t event = csi.value(1, 1, 1);
  if (event < 1 || event > 3) return drop(length);
  const bool pressed = event != 3;

  const std::uint32_t number = csi.value(0, 0, 0);
  if (rxvt_ending_modifiers(final_byte) != 0 && csi.fields == 1 && csi.given(0, 0)) {
    return produce_tilde_key(length, number, rxvt_ending_modifiers(final_byte));
  }
  if (final_byte == 'u' || final_byte == '~') {
    if (!csi.given(0, 0)) return drop(length);
    if (final_byte == 'u') {
      KittyKey k;
      k.code = number;
      k.shifted = csi.value(0, 1, 0);
      k.base = csi.value(0, 2, 0);
      // Text of more than one code point is not one key's character.
      if (csi.fields > 2 && csi.field[2].parts == 1) k.text = csi.value(2, 0, 0);
      k.held = held;
      return produce(length, kitty_key(k), pressed);
    }
    if (number == 27 && csi.fields == 3) {  // xterm's modifyOtherKeys: CSI 27 ; mods ; code ~
      KittyKey k;
      k.code = csi.value(2, 0, 0);
      k.held = held;
      return produce(length, kitty_key(k), pressed);
    }
    return produce_tilde_key(length, number, held, pressed);
  }
  // CSI X and CSI 1 ; mods X. Any other first number is not a key (a cursor
  // position report looks like CSI row ; column R).
  if (number > 1) return drop(length);
  const Slot slot = look_up(csi_final_keys, 0, final_byte);
  return slot.known ? produce(length, with_modifiers(slot.key, held), pressed) : drop(length);
}

// ---------------------------------------------------------------------------
// The byte stream.

constexpr bool is_final_byte(std::uint8_t c) { return c >= 0x40 && c <= 0x7E; }
constexpr bool is_parameter_or_intermediate(std::uint8_t c) { return c >= 0x20 && c <= 0x3F; }
constexpr bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// What every step needs besides the bytes.
struct Context {
  bool forced;  // nothing follows the bytes: they are complete
  std::uint8_t backspace_byte;
  const KeyStrings& strings;
};

// The 8-bit forms of the control sequence and of the operating system
// command introducers, and the 8-bit string terminator: a terminal that
// answers in 8-bit controls sends them as single bytes, which are never
// the first byte of a UTF-8 character.
constexpr std::uint8_t c1_csi = 0x9B;
constexpr std::uint8_t c1_osc = 0x9D;
constexpr std::uint8_t c1_st = 0x9C;

// CSI as the one byte 0x9B, then the parameters and the final byte of a
// control sequence, read as after ESC [.
Step decode_c1_csi(const std::uint8_t* p, std::size_t n, bool forced) {
  for (std::size_t i = 1; i < n; ++i) {
    const std::uint8_t c = p[i];
    if (is_final_byte(c)) return map_sequence(lex_parameters(p + 1, i - 1), c, i + 1);
    if (!is_parameter_or_intermediate(c)) return drop(i);
  }
  return forced ? drop(n) : incomplete();
}

// OSC as the one byte 0x9D: an answer of the terminal up to BEL or the
// string terminator (ST as 0x9C or ESC \), dropped whole; no key sends it.
// A byte that is no part of its text breaks it off and starts afresh.
Step decode_c1_osc(const std::uint8_t* p, std::size_t n, bool forced) {
  for (std::size_t i = 1; i < n; ++i) {
    const std::uint8_t c = p[i];
    if (c == '\a' || c == c1_st) return drop(i + 1);
    if (c == esc) {
      if (i + 1 == n) break;
      return drop(p[i + 1] == '\\' ? i + 2 : i);
    }
    if (c < 0x20 || c == 0x7F) return drop(i);
  }
  return forced ? drop(n) : incomplete();
}

// One byte below 0x80, one UTF-8 character, or an answer in 8-bit controls.
Step decode_plain(const std::uint8_t* p, std::size_t n, bool forced, std::uint8_t backspace_byte) {
  const std::uint8_t b = p[0];
  if (b == c1_csi) return decode_c1_csi(p, n, forced);
  if (b == c1_osc) return decode_c1_osc(p, n, forced);
  if (b < 0x80) {
    if (b == 0) return produce(1, named_key(KeyId::ctrl_2));
    if (b == backspace_byte) return produce(1, character_key(8));
    if (b == 127) return produce(1, named_key(KeyId::del));  // the erase character is ^H
    return produce(1, character_key(b));
  }
  const Utf8Char c = decode_utf8(p, n);
  switch (c.status) {
    case Utf8Char::Status::valid: break;
    case Utf8Char::Status::invalid: return drop(c.length);  // a byte that broke it starts afresh
    case Utf8Char::Status::incomplete: return forced ? drop(n) : incomplete();
  }
  return produce(c.length, text_key(c.code_point, 0));
}

// ESC [ ...: p[0] is ESC, p[1] is '['.
Step decode_csi(const std::uint8_t* p, std::size_t n, bool forced) {
  if (n == 2) return forced ? produce(2, with_alt(character_key('['))) : incomplete();
  if (p[2] == '[') {  // the Linux console's F1 to F5
    if (n == 3) return forced ? drop(3) : incomplete();
    const Slot slot = look_up(linux_console_keys, 0, p[3]);
    if (slot.known) return produce(4, slot.key);
    return drop(is_final_byte(p[3]) ? 4 : 3);
  }
  bool digits_only = true;
  for (std::size_t i = 2; i < n; ++i) {
    const std::uint8_t c = p[i];
    // The rxvt family's Shift ending: CSI number $ ends at the '$'.
    if (c == '$' && digits_only && i > 2) return map_sequence(lex_parameters(p + 2, i - 2), c, i + 1);
    if (is_final_byte(c)) return map_sequence(lex_parameters(p + 2, i - 2), c, i + 1);
    // A control byte, ESC or a byte of text breaks the sequence off; it
    // starts afresh.
    if (!is_parameter_or_intermediate(c)) return drop(i);
    digits_only = digits_only && is_digit(c);
  }
  return forced ? drop(n) : incomplete();
}

// ESC O X, and ESC O mods X with the modifier parameter that some
// terminals put there: p[0] is ESC, p[1] is 'O'.
Step decode_ss3(const std::uint8_t* p, std::size_t n, bool forced) {
  const Key alt_o = with_alt(character_key('O'));
  std::size_t i = 2;
  while (i < n && i < 4 && is_digit(p[i])) ++i;  // at most two digits
  if (i == n) return forced ? produce(2, alt_o) : incomplete();
  std::uint32_t mods = i > 2 ? 0 : 1;
  for (std::size_t j = 2; j < i; ++j) mods = mods * 10 + static_cast<std::uint32_t>(p[j] - '0');
  const Slot slot = look_up(ss3_keys, 0, p[i]);
  return slot.known ? produce(i + 1, with_modifiers(slot.key, held_modifiers(mods))) : produce(2, alt_o);
}

// What a cursor colour answer may name: rgb:rrrr/gggg/bbbb, #rrggbb, a
// colour's name. It is sent back to the terminal at the end, so nothing
// else passes.
constexpr bool colour_character(std::uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' ||
         c == '/' || c == '#' || c == '.';
}

// The answer OSC 12 ; colour, ended by BEL or ESC \; any other operating
// system command is dropped.
Step map_operating_system_command(const std::uint8_t* text, std::size_t count, std::size_t length) {
  constexpr std::string_view cursor_colour = "12;";
  const std::size_t colour_length = count - std::min(count, cursor_colour.size());
  if (count <= cursor_colour.size() || std::memcmp(text, cursor_colour.data(), cursor_colour.size()) != 0 ||
      colour_length > TerminalReply::text_capacity) {
    return drop(length);
  }
  const std::uint8_t* colour = text + cursor_colour.size();
  if (!std::all_of(colour, colour + colour_length, colour_character)) return drop(length);
  Step step = produce_reply(length, TerminalReply::Kind::cursor_colour, 0);
  std::memcpy(step.result.reply.text.data(), colour, colour_length);
  step.result.reply.text_length = static_cast<std::uint8_t>(colour_length);
  return step;
}

// ESC ] ...: an answer of the terminal. Anything but its printable text
// and its end makes the ESC ] Alt with ].
Step decode_osc(const std::uint8_t* p, std::size_t n, bool forced) {
  const Key alt_bracket = with_alt(character_key(']'));
  for (std::size_t i = 2; i < n; ++i) {
    const std::uint8_t c = p[i];
    if (c == '\a') return map_operating_system_command(p + 2, i - 2, i + 1);
    if (c == esc) {
      if (i + 1 == n) break;
      if (p[i + 1] == '\\') return map_operating_system_command(p + 2, i - 2, i + 2);
      return produce(2, alt_bracket);
    }
    if (c < 0x20 || c >= 0x7F) return produce(2, alt_bracket);
  }
  return forced ? produce(2, alt_bracket) : incomplete();
}

Step decode_escape(const std::uint8_t* p, std::size_t n, const Context& context) {
  // The terminal's own key strings first; one that is only begun waits.
  const KeyStrings::Match match = context.strings.match(p, n);
  if (match.kind == KeyStrings::Match::Kind::whole) return produce(match.length, match.key);
  if (match.kind == KeyStrings::Match::Kind::partial && !context.forced) return incomplete();

  const bool forced = context.forced;
  if (n == 1) return forced ? produce(1, character_key(esc)) : incomplete();
  if (p[1] == '[') return decode_csi(p, n, forced);
  if (p[1] == 'O') return decode_ss3(p, n, forced);
  if (p[1] == ']') return decode_osc(p, n, forced);
  if (p[1] == esc) return produce(1, character_key(esc));  // Esc pressed twice
  // ESC before a key: that key with Alt.
  const Step inner = decode_plain(p + 1, n - 1, false, context.backspace_byte);
  switch (inner.kind) {
    case Step::Kind::incomplete: return forced ? drop(n) : incomplete();
    case Step::Kind::dropped: return produce(1, character_key(esc));  // the bad byte goes by itself
    case Step::Kind::produced: break;
  }
  return produce(1 + inner.length, with_alt(inner.result.event.key));
}

Step decode_at(const std::uint8_t* p, std::size_t n, const Context& context) {
  return p[0] == esc ? decode_escape(p, n, context)
                     : decode_plain(p, n, context.forced, context.backspace_byte);
}

constexpr bool usable_erase_character(std::uint8_t c) {
  return (c >= 1 && c < 32 && c != esc) || c == 127;
}

}  // namespace

KeyDecoder::KeyDecoder(std::uint8_t erase_character, const KeyStrings& strings)
    : strings_(strings), backspace_byte_(usable_erase_character(erase_character) ? erase_character : 127) {}

std::size_t KeyDecoder::push(const std::uint8_t* bytes, std::size_t count) {
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  const std::size_t taken = std::min(count, capacity - end_);
  if (taken > 0) std::memcpy(buffer_.data() + end_, bytes, taken);
  end_ += taken;
  return taken;
}

void KeyDecoder::skip_overlong_sequence() {
  while (skipping_ && start_ < end_) {
    const std::uint8_t c = buffer_[start_];
    if (is_parameter_or_intermediate(c)) {
      ++start_;
    } else {
      if (is_final_byte(c)) ++start_;
      skipping_ = false;
    }
  }
}

Decoded KeyDecoder::next() {
  for (;;) {
    skip_overlong_sequence();
    if (start_ == end_) {
      start_ = end_ = 0;
      return {};
    }
    const Step step = decode_at(buffer_.data() + start_, end_ - start_, {false, backspace_byte_, strings_});
    if (step.kind == Step::Kind::incomplete) {
      if (buffered() < capacity) return {Decoded::Status::need_more, {}, {}};
      // Only a control sequence grows this long: skip the rest of it too.
      skipping_ = (buffer_[start_] == esc && buffer_[start_ + 1] == '[') || buffer_[start_] == c1_csi;
      start_ = end_;
      continue;
    }
    start_ += step.length;
    if (step.kind == Step::Kind::produced) return step.result;
  }
}

Decoded KeyDecoder::next_forced() {
  for (;;) {
    const Decoded decoded = next();
    if (decoded.status != Decoded::Status::need_more) return decoded;
    const Step step = decode_at(buffer_.data() + start_, end_ - start_, {true, backspace_byte_, strings_});
    assert(step.kind != Step::Kind::incomplete && step.length > 0);
    start_ += step.length;
    if (step.kind == Step::Kind::produced) return step.result;
  }
}

}  // namespace quilby

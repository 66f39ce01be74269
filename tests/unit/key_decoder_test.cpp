#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;
using quilby::Decoded;
using quilby::Key;
using quilby::KeyDecoder;
using quilby::KeyId;
using quilby::TerminalReply;
using quilby::character_key;
using quilby::named_key;

constexpr std::uint8_t S = quilby::modifier::shift;
constexpr std::uint8_t A = quilby::modifier::alt;
constexpr std::uint8_t C = quilby::modifier::ctrl;
constexpr std::uint8_t KP = quilby::modifier::keypad;

// One result of the decoder: a key press or release, or a reply.
struct Out {
  bool is_reply = false;
  Key key{};
  bool pressed = true;
  TerminalReply::Kind kind = TerminalReply::Kind::kitty_flags;
  int value = 0;
  std::string text;
  friend bool operator==(const Out&, const Out&) = default;
};

Out press(Key key) { return {false, key, true, {}, 0, {}}; }
Out release(Key key) { return {false, key, false, {}, 0, {}}; }
Out flags_reply(int value) { return {true, {}, true, TerminalReply::Kind::kitty_flags, value, {}}; }
Out attributes_reply(int value) { return {true, {}, true, TerminalReply::Kind::device_attributes, value, {}}; }
Out colour_reply(std::string colour) {
  return {true, {}, true, TerminalReply::Kind::cursor_colour, 0, std::move(colour)};
}

Key ch(char c, std::uint8_t modifiers = 0) { return character_key(static_cast<std::uint8_t>(c), modifiers); }
Key code(int byte, std::uint8_t modifiers = 0) { return character_key(static_cast<std::uint8_t>(byte), modifiers); }
Key kp(char c, std::uint8_t modifiers = 0) { return ch(c, static_cast<std::uint8_t>(KP | modifiers)); }
Key alt(char c, std::uint8_t modifiers = A) {
  return Key{KeyId::alt_character, static_cast<std::uint8_t>(c), modifiers};
}
Key key(KeyId id, std::uint8_t modifiers = 0) { return named_key(id, modifiers); }
Key unknown(std::uint8_t modifiers = 0) { return named_key(KeyId::unknown, modifiers); }

void PrintTo(const Out& out, std::ostream* os) {
  if (out.is_reply) {
    *os << "reply{kind=" << static_cast<int>(out.kind) << ", value=" << out.value << ", text=" << out.text << "}";
    return;
  }
  *os << (out.pressed ? "press" : "release") << "{id=" << static_cast<int>(out.key.id)
      << ", code=" << static_cast<int>(out.key.code) << ", modifiers=" << static_cast<int>(out.key.modifiers)
      << "}";
}

std::string visible(std::string_view bytes) {
  static const char hex[] = "0123456789abcdef";
  std::string text;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0x1B) {
      text += "\\e";
    } else if (b >= 0x20 && b < 0x7F) {
      text += c;
    } else {
      text += "\\x";
      text += hex[b >> 4];
      text += hex[b & 15];
    }
  }
  return text;
}

Out to_out(const Decoded& decoded) {
  if (decoded.status == Decoded::Status::reply) {
    return {true, {}, true, decoded.reply.kind, decoded.reply.value, std::string(decoded.reply.text_view())};
  }
  return {false, decoded.event.key, decoded.event.pressed, {}, 0, {}};
}

// Takes results until the decoder answers need_more or empty, and returns
// that answer.
Decoded::Status drain(KeyDecoder& decoder, std::vector<Out>& outs) {
  for (;;) {
    const Decoded decoded = decoder.next();
    if (decoded.status == Decoded::Status::need_more || decoded.status == Decoded::Status::empty) {
      return decoded.status;
    }
    outs.push_back(to_out(decoded));
  }
}

void force(KeyDecoder& decoder, std::vector<Out>& outs) {
  for (Decoded decoded = decoder.next_forced(); decoded.status != Decoded::Status::empty;
       decoded = decoder.next_forced()) {
    outs.push_back(to_out(decoded));
  }
}

const std::uint8_t* bytes_of(std::string_view bytes) { return reinterpret_cast<const std::uint8_t*>(bytes.data()); }

// The bytes pushed as the reader does (as many as fit, draining between),
// then, with no byte following, the rest forced.
std::vector<Out> decode(std::string_view bytes, std::uint8_t erase = 127) {
  KeyDecoder decoder(erase);
  std::vector<Out> outs;
  while (!bytes.empty()) {
    const std::size_t taken = decoder.push(bytes_of(bytes), bytes.size());
    bytes.remove_prefix(taken);
    if (drain(decoder, outs) == Decoded::Status::need_more && taken == 0) {
      ADD_FAILURE() << "stuck: the buffer is full and waits for more";
      break;
    }
  }
  force(decoder, outs);
  return outs;
}

// The same, one byte at a time.
std::vector<Out> decode_bytewise(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<Out> outs;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    EXPECT_EQ(decoder.push(bytes_of(bytes.substr(i, 1)), 1), 1u);
    drain(decoder, outs);
  }
  force(decoder, outs);
  return outs;
}

struct Case {
  std::string_view bytes;
  std::vector<Out> expected;
};

// Kitty protocol events, as a kitty 0.26 sends them with flags 27, and the
// other forms of the protocol.
const std::vector<Case>& kitty_cases() {
  static const std::vector<Case> cases = {
      // Seen from a real kitty.
      {"\033[97;;97u", {press(ch('a'))}},
      {"\033[97;1:3u", {release(ch('a'))}},
      {"\033[57442u", {press(key(KeyId::ctrl))}},
      {"\033[57362;5u", {press(key(KeyId::pause, C))}},
      {"\033[57362;5:3u", {release(key(KeyId::pause, C))}},
      {"\033[57442;5:3u", {release(key(KeyId::ctrl, C))}},
      {"\033[99;5u", {press(code(3, C))}},
      {"\033[H", {press(key(KeyId::home))}},
      {"\033[1;1:3H", {release(key(KeyId::home))}},
      {"\033[2~", {press(key(KeyId::insert))}},
      // The lock bits are masked.
      {"\033[97;65;65u", {press(ch('A'))}},
      {"\033[57399;129;48u", {press(kp('0'))}},
      {"\033[99;197u", {press(code(3, C))}},
      // Shifted characters: the text, else the shifted key, else an upper-case letter.
      {"\033[97;2;65u", {press(ch('A', S))}},
      {"\033[97:65;2u", {press(ch('A', S))}},
      {"\033[97;2u", {press(ch('A', S))}},
      {"\033[97;2:3u", {release(ch('A', S))}},
      {"\033[97;2:2;65u", {press(ch('A', S))}},  // a repeat is a press
      {"\033[49;2;33u", {press(ch('!', S))}},
      {"\033[49;2:3u", {release(ch('1', S))}},
      {"\033[233;;233u", {press(code(130))}},
      {"\033[113;;64u", {press(ch('@'))}},  // AltGr+Q on a German layout: the text counts
      {"\033[97;;97:98u", {press(ch('a'))}},  // text of two code points is not the key's
      {"\033[8364;;8364u", {press(unknown())}},  // the euro sign is not in code page 437
      {"\033[97;;9834u", {press(unknown())}},   // nor is a typed ♪ the Enter key
      // Ctrl with a key, by its place on a US layout.
      {"\033[99;6u", {press(code(3, C | S))}},
      {"\033[122;5:3u", {release(code(26, C))}},
      {"\033[1089::99;5u", {press(code(3, C))}},  // Cyrillic es on the C key
      {"\033[50;5u", {press(key(KeyId::ctrl_2, C))}},
      {"\033[91;5u", {press(code(27, C))}},
      {"\033[54;5u", {press(code(30, C))}},
      {"\033[45;5u", {press(code(31, C))}},
      {"\033[59;5u", {press(unknown(C))}},
      {"\033[99;7u", {press(unknown(C | A))}},
      // Alt with a letter, digit, minus or equals.
      {"\033[120;3u", {press(alt('x'))}},
      {"\033[120;4u", {press(alt('x', A | S))}},
      {"\033[48;3u", {press(alt('0'))}},
      {"\033[45;3u", {press(alt('-'))}},
      {"\033[61;3u", {press(alt('='))}},
      {"\033[44;3u", {press(unknown(A))}},
      {"\033[1092::97;3u", {press(alt('a'))}},  // Cyrillic ef on the A key
      // Esc, Enter, Tab and Backspace.
      {"\033[27u", {press(code(27))}},
      {"\033[13u", {press(code(13))}},
      {"\033[13;5u", {press(code(13, C))}},
      {"\033[13;3u", {press(unknown(A))}},
      {"\033[9u", {press(code(9))}},
      {"\033[9;2u", {press(key(KeyId::back_tab, S))}},
      {"\033[9;2:3u", {release(key(KeyId::back_tab, S))}},
      {"\033[127u", {press(code(8))}},
      {"\033[127;5u", {press(code(8, C))}},
      {"\033[127;3u", {press(key(KeyId::alt_backspace, A))}},
      // The keypad.
      {"\033[57411u", {press(kp('*'))}},
      {"\033[57411;5u", {press(kp('*', C))}},
      {"\033[57411;5:3u", {release(kp('*', C))}},
      {"\033[57409u", {press(kp('.'))}},
      {"\033[57413;2u", {press(kp('+', S))}},
      {"\033[57414u", {press(kp('\r'))}},
      {"\033[57408;129;57u", {press(kp('9'))}},
      {"\033[57417u", {press(key(KeyId::left, KP))}},
      {"\033[57426u", {press(key(KeyId::del, KP))}},
      {"\033[57427u", {press(key(KeyId::keypad_begin, KP))}},
      {"\033[E", {press(key(KeyId::keypad_begin, KP))}},
      {"\033[1;1:3E", {release(key(KeyId::keypad_begin, KP))}},
      // Lock and modifier keys; a modifier's own bit is set on its release.
      {"\033[57358u", {press(key(KeyId::caps_lock))}},
      {"\033[57359;5u", {press(key(KeyId::scroll_lock, C))}},
      {"\033[57359;7u", {press(key(KeyId::scroll_lock, C | A))}},
      {"\033[57360;5u", {press(key(KeyId::num_lock, C))}},
      {"\033[57361;5u", {press(key(KeyId::print_screen, C))}},
      {"\033[57362u", {press(key(KeyId::pause))}},
      {"\033[57441u", {press(key(KeyId::left_shift))}},
      {"\033[57441;2:3u", {release(key(KeyId::left_shift, S))}},
      {"\033[57447u", {press(key(KeyId::right_shift))}},
      {"\033[57443u", {press(key(KeyId::alt))}},
      {"\033[57449;3:3u", {release(key(KeyId::alt, A))}},
      {"\033[57448u", {press(key(KeyId::ctrl))}},
      // Super, Hyper, Meta and the level shifts alone are modifiers too.
      {"\033[57444u", {press(key(KeyId::other_modifier))}},   // left Super
      {"\033[57452;33:3u", {release(key(KeyId::other_modifier))}},  // right Meta
      {"\033[57453u", {press(key(KeyId::other_modifier))}},   // ISO level 3 shift
      // Keys without a use here still reach the key hook.
      {"\033[57376u", {press(unknown())}},   // F13
      {"\033[57363;5u", {press(unknown(C))}},  // Menu
      {"\033[29~", {press(unknown())}},
      {"\033[4294967393u", {press(unknown())}},  // saturates; must not wrap round to 'a'
      // The legacy final bytes with kitty's modifiers and events.
      {"\033[1;5D", {press(key(KeyId::left, C))}},
      {"\033[1;5:3D", {release(key(KeyId::left, C))}},
      {"\033[1;5C", {press(key(KeyId::right, C))}},
      {"\033[1;5H", {press(key(KeyId::home, C))}},
      {"\033[1;5F", {press(key(KeyId::end, C))}},
      {"\033[5;5~", {press(key(KeyId::page_up, C))}},
      {"\033[6;5~", {press(key(KeyId::page_down, C))}},
      {"\033[3;2~", {press(key(KeyId::del, S))}},
      {"\033[1;2P", {press(key(KeyId::f1, S))}},
      {"\033[13~", {press(key(KeyId::f3))}},
      {"\033[15;3:3~", {release(key(KeyId::f5, A))}},
      {"\033[24;5~", {press(key(KeyId::f12, C))}},
      // xterm's modifyOtherKeys form.
      {"\033[27;5;99~", {press(code(3, C))}},
      {"\033[27;2;33~", {press(ch('!', S))}},
      {"\033[27;3;120~", {press(alt('x'))}},
      {"\033[27;5;13~", {press(code(13, C))}},
  };
  return cases;
}

// What terminals without the kitty protocol send.
const std::vector<Case>& legacy_cases() {
  static const std::vector<Case> cases = {
      // Bytes.
      {"a", {press(ch('a'))}},
      {"A", {press(ch('A'))}},
      {"~", {press(ch('~'))}},
      {" ", {press(ch(' '))}},
      {"\x7f", {press(code(8))}},  // the erase character
      {"\x08", {press(code(8))}},
      {"\r", {press(code(13))}},
      {"\t", {press(code(9))}},
      {"\x01", {press(code(1))}},
      {"\x03", {press(code(3))}},
      {"\x1c", {press(code(28))}},
      {"\x1f", {press(code(31))}},
      {"\0"sv, {press(key(KeyId::ctrl_2))}},
      // UTF-8 text as code page 437.
      {"\xc3\xa9", {press(code(130))}},
      {"\xc3\x87", {press(code(128))}},
      {"\xe2\x96\x91", {press(code(176))}},
      {"\xe2\x96\xa0", {press(code(254))}},
      {"\xc2\xa0", {press(code(255))}},
      {"\xe2\x8c\x82", {press(code(127))}},
      {"\xe2\x82\xac", {press(unknown())}},      // the euro sign: not in the code page
      {"\xf0\x9f\x98\x80", {press(unknown())}},  // nor an emoji
      {"\xe2\x98\xba", {press(unknown())}},      // ☺ is the glyph of 1, not the key Ctrl+A
      // Cursor keys, normal and application mode.
      {"\033[A", {press(key(KeyId::up))}},
      {"\033[B", {press(key(KeyId::down))}},
      {"\033[C", {press(key(KeyId::right))}},
      {"\033[D", {press(key(KeyId::left))}},
      {"\033OA", {press(key(KeyId::up))}},
      {"\033OB", {press(key(KeyId::down))}},
      {"\033OC", {press(key(KeyId::right))}},
      {"\033OD", {press(key(KeyId::left))}},
      // Home, End and the editing block.
      {"\033[H", {press(key(KeyId::home))}},
      {"\033[F", {press(key(KeyId::end))}},
      {"\033OH", {press(key(KeyId::home))}},
      {"\033OF", {press(key(KeyId::end))}},
      {"\033[1~", {press(key(KeyId::home))}},
      {"\033[4~", {press(key(KeyId::end))}},
      {"\033[7~", {press(key(KeyId::home))}},
      {"\033[8~", {press(key(KeyId::end))}},
      {"\033[2~", {press(key(KeyId::insert))}},
      {"\033[3~", {press(key(KeyId::del))}},
      {"\033[5~", {press(key(KeyId::page_up))}},
      {"\033[6~", {press(key(KeyId::page_down))}},
      // Function keys.
      {"\033OP", {press(key(KeyId::f1))}},
      {"\033OQ", {press(key(KeyId::f2))}},
      {"\033OR", {press(key(KeyId::f3))}},
      {"\033OS", {press(key(KeyId::f4))}},
      {"\033[11~", {press(key(KeyId::f1))}},
      {"\033[12~", {press(key(KeyId::f2))}},
      {"\033[13~", {press(key(KeyId::f3))}},
      {"\033[14~", {press(key(KeyId::f4))}},
      {"\033[[A", {press(key(KeyId::f1))}},
      {"\033[[B", {press(key(KeyId::f2))}},
      {"\033[[C", {press(key(KeyId::f3))}},
      {"\033[[D", {press(key(KeyId::f4))}},
      {"\033[[E", {press(key(KeyId::f5))}},
      {"\033[15~", {press(key(KeyId::f5))}},
      {"\033[17~", {press(key(KeyId::f6))}},
      {"\033[18~", {press(key(KeyId::f7))}},
      {"\033[19~", {press(key(KeyId::f8))}},
      {"\033[20~", {press(key(KeyId::f9))}},
      {"\033[21~", {press(key(KeyId::f10))}},
      {"\033[23~", {press(key(KeyId::f11))}},
      {"\033[24~", {press(key(KeyId::f12))}},
      // xterm's modifier parameter.
      {"\033[1;2A", {press(key(KeyId::up, S))}},
      {"\033[1;3B", {press(key(KeyId::down, A))}},
      {"\033[1;4C", {press(key(KeyId::right, S | A))}},
      {"\033[1;5D", {press(key(KeyId::left, C))}},
      {"\033[1;6H", {press(key(KeyId::home, C | S))}},
      {"\033[1;7F", {press(key(KeyId::end, C | A))}},
      {"\033[1;8P", {press(key(KeyId::f1, S | A | C))}},
      {"\033[2;5~", {press(key(KeyId::insert, C))}},
      {"\033[5;3~", {press(key(KeyId::page_up, A))}},
      {"\033[Z", {press(key(KeyId::back_tab, S))}},
      // ESC before a key is Alt.
      {"\033x", {press(alt('x'))}},
      {"\033X", {press(alt('x', A | S))}},
      {"\0335", {press(alt('5'))}},
      {"\033-", {press(alt('-'))}},
      {"\033=", {press(alt('='))}},
      {"\033\x7f", {press(key(KeyId::alt_backspace, A))}},
      {"\033\x08", {press(key(KeyId::alt_backspace, A))}},
      {"\033,", {press(unknown(A))}},
      {"\033\r", {press(unknown(A))}},
      {"\033\xc3\xa9", {press(unknown(A))}},
      {"\033\0"sv, {press(key(KeyId::ctrl_2, A))}},
      // The keypad in application mode.
      {"\033Oj", {press(kp('*'))}},
      {"\033Ok", {press(kp('+'))}},
      {"\033Ol", {press(kp(','))}},
      {"\033Om", {press(kp('-'))}},
      {"\033On", {press(kp('.'))}},
      {"\033Oo", {press(kp('/'))}},
      {"\033Op", {press(kp('0'))}},
      {"\033Ou", {press(kp('5'))}},
      {"\033Oy", {press(kp('9'))}},
      {"\033OM", {press(kp('\r'))}},
      {"\033OX", {press(kp('='))}},
      {"\033OE", {press(key(KeyId::keypad_begin, KP))}},
      // The modifier parameter inside SS3.
      {"\033O5D", {press(key(KeyId::left, C))}},
      {"\033O2P", {press(key(KeyId::f1, S))}},
      {"\033O5j", {press(kp('*', C))}},
      // The rxvt family: Ctrl and Shift with the cursor keys, the endings
      // $ (Shift), ^ (Ctrl) and @ (Ctrl and Shift).
      {"\033Oa", {press(key(KeyId::up, C))}},
      {"\033Ob", {press(key(KeyId::down, C))}},
      {"\033Oc", {press(key(KeyId::right, C))}},
      {"\033Od", {press(key(KeyId::left, C))}},
      {"\033[a", {press(key(KeyId::up, S))}},
      {"\033[b", {press(key(KeyId::down, S))}},
      {"\033[c", {press(key(KeyId::right, S))}},
      {"\033[d", {press(key(KeyId::left, S))}},
      {"\033[8^", {press(key(KeyId::end, C))}},
      {"\033[7^", {press(key(KeyId::home, C))}},
      {"\033[3$", {press(key(KeyId::del, S))}},
      {"\033[8$", {press(key(KeyId::end, S))}},
      {"\033[2@", {press(key(KeyId::insert, C | S))}},
      {"\033[11^", {press(key(KeyId::f1, C))}},
      {"\033[24$", {press(key(KeyId::f12, S))}},
      {"\033[99^", {press(unknown(C))}},
  };
  return cases;
}

const std::string& overlong_sequence() {
  static const std::string bytes = "\033[" + std::string(200, '1') + "u";
  return bytes;
}
const std::string& overlong_then_up() {
  static const std::string bytes = overlong_sequence() + "b\033[" + std::string(200, ';') + "\033[A";
  return bytes;
}

// A cursor colour too long to be one.
const std::string& overlong_colour() {
  static const std::string bytes = "\033]12;" + std::string(30, '1') + "\a";
  return bytes;
}

// Several results in a row; broken, unused and hostile input.
const std::vector<Case>& sequence_cases() {
  static const std::vector<Case> cases = {
      // Ctrl+Pause from a real kitty: LeftCtrl down, Pause, then the releases.
      {"\033[57442u\033[57362;5u\033[57362;5:3u\033[57442;5:3u",
       {press(key(KeyId::ctrl)), press(key(KeyId::pause, C)), release(key(KeyId::pause, C)),
        release(key(KeyId::ctrl, C))}},
      {"12\r", {press(ch('1')), press(ch('2')), press(code(13))}},
      {"\033\033", {press(code(27)), press(code(27))}},
      {"\033\033[A", {press(code(27)), press(key(KeyId::up))}},
      {"\033O\033[A", {press(alt('o', A | S)), press(key(KeyId::up))}},
      {"\033Oz", {press(alt('o', A | S)), press(ch('z'))}},
      // A byte that cannot be inside a sequence breaks it off and counts by itself.
      {"\033[1\033[A", {press(key(KeyId::up))}},
      {"\033[1;5\r", {press(code(13))}},
      {"\033[1;5\xc3\xa9", {press(code(130))}},
      {"\033[[Z\033[A", {press(key(KeyId::up))}},
      {"\033[[\033[A", {press(key(KeyId::up))}},
      {"\033\xff" "a", {press(code(27)), press(ch('a'))}},
      // Invalid UTF-8 is dropped; the byte that broke a character starts afresh.
      {"\xc3" "a", {press(ch('a'))}},
      {"\xe2\x96" "a", {press(ch('a'))}},
      {"\xff\xfe\x80\xbf\xc0\xc1\xf5", {}},
      {"\xed\xa0\x80", {}},          // a surrogate
      {"\xe0\x80\xaf", {}},          // an overlong '/'
      {"\xf0\x8f\xbf\xbf", {}},      // an overlong U+FFFF
      {"\xf4\x90\x80\x80", {}},      // beyond U+10FFFF
      // Sequences that are not keys.
      {"\033[I\033[O", {}},            // focus reports
      {"\033[12;40R", {}},             // a cursor position report
      {"\033[6n", {}},
      {"\033[>1;10;0c", {}},           // secondary device attributes: never asked for
      {"\033[?1;2$y", {}},
      {"\033[1 q", {}},
      {"\033[9?9u", {}},
      {"\033[u", {}},
      {"\033[;5u", {}},
      {"\033[~", {}},
      {"\033[97;1:4u", {}},            // no such event type
      // The $ ending only after a number; ^ and @ only after one number.
      {"\033[8$x", {press(key(KeyId::end, S)), press(ch('x'))}},
      {"\033[;$", {}},
      {"\033[1;5^", {}},
      {"\033[?1$", {}},
      // SS3 with an unknown final, or cut off, is Alt+O and the bytes.
      {"\033O5z", {press(alt('o', A | S)), press(ch('5')), press(ch('z'))}},
      // An operating system command that is not the cursor's colour, or not
      // one at all (Alt+] and more keys).
      {"\033]11;rgb:0000/0000/0000\a", {}},
      {"\033]12;a;b\a", {}},
      {"\033]12;\033[2J\a", {press(unknown(A)), press(ch('1')), press(ch('2')), press(ch(';')), press(code(7))}},
      {"\033]1a", {press(unknown(A)), press(ch('1')), press(ch('a'))}},
      {overlong_colour(), {}},
      // A sequence longer than the buffer is skipped whole, up to its end.
      {overlong_then_up(), {press(ch('b')), press(key(KeyId::up))}},
      // Replies.
      {"\033[?27u\033[?62;22c", {flags_reply(27), attributes_reply(62)}},
  };
  return cases;
}

const std::vector<Case>& reply_cases() {
  static const std::vector<Case> cases = {
      {"\033[?27u", {flags_reply(27)}},
      {"\033[?0u", {flags_reply(0)}},
      {"\033[?u", {flags_reply(0)}},
      {"\033[?31u", {flags_reply(31)}},
      {"\033[?62;22c", {attributes_reply(62)}},
      {"\033[?1;2c", {attributes_reply(1)}},
      {"\033[?64;1;2;6;9;15;16;17;18;21;22;28c", {attributes_reply(64)}},
      {"\033[?c", {attributes_reply(0)}},
      {"\033]12;rgb:cccc/cccc/cccc\a", {colour_reply("rgb:cccc/cccc/cccc")}},
      {"\033]12;#aabbcc\033\\", {colour_reply("#aabbcc")}},
  };
  return cases;
}

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(visible(c.bytes));
    EXPECT_EQ(decode(c.bytes), c.expected);
  }
}

TEST(KeyDecoder, KittyProtocol) { expect_cases(kitty_cases()); }
TEST(KeyDecoder, LegacySequences) { expect_cases(legacy_cases()); }
TEST(KeyDecoder, SequencesBrokenAndUnused) { expect_cases(sequence_cases()); }
TEST(KeyDecoder, Replies) { expect_cases(reply_cases()); }

TEST(KeyDecoder, SameResultsWhenTheBytesArriveOneAtATime) {
  for (const auto* cases : {&kitty_cases(), &legacy_cases(), &sequence_cases(), &reply_cases()}) {
    for (const Case& c : *cases) {
      SCOPED_TRACE(visible(c.bytes));
      EXPECT_EQ(decode_bytewise(c.bytes), c.expected);
    }
  }
}

// The start of a sequence waits for more; forced, it is taken as it stands.
TEST(KeyDecoder, IncompleteInputWaitsAndIsForcedOnTimeout) {
  struct WaitCase {
    std::string_view bytes;
    std::vector<Out> forced;
  };
  const WaitCase cases[] = {
      {"\033", {press(code(27))}},               // a lone ESC is the Esc key
      {"\033[", {press(unknown(A))}},            // Alt+[
      {"\033O", {press(alt('o', A | S))}},       // Alt+Shift+O
      {"\033[1;5", {}},
      {"\033[?27", {}},
      {"\033[[", {}},
      {"\xc3", {}},
      {"\xf0\x9f\x98", {}},
      {"\033\xe2\x96", {}},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(visible(c.bytes));
    KeyDecoder decoder;
    ASSERT_EQ(decoder.push(bytes_of(c.bytes), c.bytes.size()), c.bytes.size());
    EXPECT_EQ(decoder.next().status, Decoded::Status::need_more);
    EXPECT_EQ(decoder.next().status, Decoded::Status::need_more);
    EXPECT_EQ(decoder.buffered(), c.bytes.size());
    std::vector<Out> outs;
    force(decoder, outs);
    EXPECT_EQ(outs, c.forced);
    EXPECT_EQ(decoder.buffered(), 0u);
    EXPECT_EQ(decoder.next().status, Decoded::Status::empty);
  }
}

TEST(KeyDecoder, BytesArrivingBeforeTheTimeoutCompleteTheSequence) {
  struct LateCase {
    std::string_view first;
    std::string_view later;
    std::vector<Out> expected;
  };
  const LateCase cases[] = {
      {"\033", "x", {press(alt('x'))}},
      {"\033", "[A", {press(key(KeyId::up))}},
      {"\033", "\033[A", {press(code(27)), press(key(KeyId::up))}},
      {"\033[1;5", "C", {press(key(KeyId::right, C))}},
      {"\033[57362;5", ":3u", {release(key(KeyId::pause, C))}},
      {"\xe2\x96", "\x91", {press(code(176))}},
  };
  for (const LateCase& c : cases) {
    SCOPED_TRACE(visible(c.first) + " then " + visible(c.later));
    KeyDecoder decoder;
    std::vector<Out> outs;
    ASSERT_EQ(decoder.push(bytes_of(c.first), c.first.size()), c.first.size());
    EXPECT_EQ(drain(decoder, outs), Decoded::Status::need_more);
    ASSERT_EQ(decoder.push(bytes_of(c.later), c.later.size()), c.later.size());
    EXPECT_EQ(drain(decoder, outs), Decoded::Status::empty);
    EXPECT_EQ(outs, c.expected);
  }
}

TEST(KeyDecoder, EraseCharacterIsBackspace) {
  struct EraseCase {
    std::uint8_t erase;
    std::string_view bytes;
    std::vector<Out> expected;
  };
  const EraseCase cases[] = {
      {127, "\x7f", {press(code(8))}},
      {127, "\x08", {press(code(8))}},
      // With ^H as the erase character, DEL comes from the Delete key.
      {8, "\x08", {press(code(8))}},
      {8, "\x7f", {press(key(KeyId::del))}},
      {8, "\033\x08", {press(key(KeyId::alt_backspace, A))}},
      {8, "\033\x7f", {press(key(KeyId::del, A))}},
      // No erase character (0), or one that cannot be Backspace: DEL is.
      {0, "\x7f", {press(code(8))}},
      {27, "\x7f", {press(code(8))}},
      {'x', "x\x7f", {press(ch('x')), press(code(8))}},
  };
  for (const EraseCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.erase) + " " + visible(c.bytes));
    EXPECT_EQ(decode(c.bytes, c.erase), c.expected);
  }
}

TEST(KeyDecoder, PushTakesOnlyWhatFits) {
  const std::string bytes(100, 'a');
  KeyDecoder decoder;
  EXPECT_EQ(decoder.push(bytes_of(bytes), bytes.size()), KeyDecoder::capacity);
  EXPECT_EQ(decoder.push(bytes_of(bytes), bytes.size()), 0u);
  EXPECT_EQ(decoder.next().status, Decoded::Status::key);
  EXPECT_EQ(decoder.push(bytes_of(bytes), bytes.size()), 1u);
  EXPECT_EQ(decoder.buffered(), KeyDecoder::capacity);
}

TEST(KeyDecoder, FloodLosesNoKey) {
  const std::string bytes = std::string(10000, 'a') + "\033[A";
  const std::vector<Out> outs = decode(bytes);
  ASSERT_EQ(outs.size(), 10001u);
  EXPECT_EQ(outs[0], press(ch('a')));
  EXPECT_EQ(outs[9999], press(ch('a')));
  EXPECT_EQ(outs[10000], press(key(KeyId::up)));
}

// Random bytes: the decoder must not fail, must keep its promises (need_more
// only with room in the buffer, every key a real KeyId), must give the same
// results however the bytes are split, and must decode a valid key after the
// garbage.
struct Fingerprint {
  std::uint64_t hash = 14695981039346656037u;
  std::size_t count = 0;
  bool broken_promise = false;

  void add(const Decoded& decoded) {
    const Out out = to_out(decoded);
    const std::uint64_t parts[] = {out.is_reply, static_cast<std::uint64_t>(out.key.id), out.key.code,
                                   out.key.modifiers, out.pressed, static_cast<std::uint64_t>(out.kind),
                                   static_cast<std::uint64_t>(out.value)};
    for (const std::uint64_t part : parts) hash = (hash ^ part) * 1099511628211u;
    ++count;
    if (out.key.id > KeyId::unknown) broken_promise = true;
  }
  friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

void drain_into(KeyDecoder& decoder, Fingerprint& print) {
  for (;;) {
    const Decoded decoded = decoder.next();
    if (decoded.status == Decoded::Status::empty) return;
    if (decoded.status == Decoded::Status::need_more) {
      if (decoder.buffered() >= KeyDecoder::capacity) print.broken_promise = true;
      return;
    }
    print.add(decoded);
  }
}

Fingerprint decode_in_chunks(const std::string& bytes, std::uint32_t seed, std::size_t largest_chunk) {
  std::mt19937 random(seed);
  KeyDecoder decoder;
  Fingerprint print;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t chunk = std::min<std::size_t>(1 + random() % largest_chunk, bytes.size() - at);
    const std::size_t taken = decoder.push(bytes_of(bytes) + at, chunk);
    if (taken == 0 && decoder.buffered() < KeyDecoder::capacity) print.broken_promise = true;
    at += taken;
    drain_into(decoder, print);
    if (taken == 0 && decoder.buffered() == KeyDecoder::capacity) {
      print.broken_promise = true;  // full, and nothing to take out: stuck
      break;
    }
  }
  return print;
}

enum class Garbage { uniform, sequence_bytes, sequence_shaped };

std::string random_bytes(Garbage kind, std::uint32_t seed, std::size_t count) {
  // Bytes that steer the decoder into its sequences more often than chance.
  static const char alphabet[] = "\033\033\033\033[[[[O;;;:::0123456789uuu~~AHPZEc?>? \xc3\xe2\x96\x80\xff\x7f";
  static const char finals[] = "uuuu~~~ABCDEFHPQRSZcq";
  std::mt19937 random(seed);
  const auto next = [&random](std::uint32_t below) { return static_cast<std::uint32_t>(random() % below); };
  std::string bytes;
  bytes.reserve(count + 64);
  while (bytes.size() < count) {
    if (kind == Garbage::uniform) {
      bytes += static_cast<char>(next(256));
    } else if (kind == Garbage::sequence_bytes) {
      bytes += next(8) == 0 ? static_cast<char>(next(256)) : alphabet[next(sizeof alphabet - 1)];
    } else {
      // CSI, maybe a private marker, fields of parts of numbers up to 12
      // digits (some empty), and a final byte that is mostly a key's.
      bytes += "\033[";
      if (next(8) == 0) bytes += "?>"[next(2)];
      const std::uint32_t fields = next(5);
      for (std::uint32_t f = 0; f < fields; ++f) {
        if (f > 0) bytes += ';';
        const std::uint32_t parts = 1 + next(3);
        for (std::uint32_t part = 0; part < parts; ++part) {
          if (part > 0) bytes += ':';
          const std::uint32_t digits = next(4) == 0 ? next(13) : next(3);
          for (std::uint32_t d = 0; d < digits; ++d) bytes += static_cast<char>('0' + next(10));
        }
      }
      bytes += next(16) == 0 ? static_cast<char>(next(256)) : finals[next(sizeof finals - 1)];
    }
  }
  return bytes;
}

TEST(KeyDecoder, RandomBytesNeitherBreakNorStickIt) {
  struct GarbageCase {
    const char* name;
    Garbage kind;
    std::uint32_t seed;
  };
  const GarbageCase cases[] = {
      {"uniform bytes", Garbage::uniform, 1987},
      {"bytes of sequences", Garbage::sequence_bytes, 2024},
      {"sequence-shaped", Garbage::sequence_shaped, 4711},
  };
  for (const GarbageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string garbage = random_bytes(c.kind, c.seed, std::size_t{1} << 20);

    const Fingerprint chunked = decode_in_chunks(garbage, 1, 4 * KeyDecoder::capacity);
    const Fingerprint bytewise = decode_in_chunks(garbage, 2, 1);
    EXPECT_FALSE(chunked.broken_promise);
    EXPECT_GT(chunked.count, 0u);
    EXPECT_EQ(chunked, bytewise);

    // After the garbage, whatever state it left, a key still comes through.
    KeyDecoder decoder;
    std::vector<Out> outs;
    std::string_view rest = garbage;
    while (!rest.empty()) {
      const std::size_t taken = decoder.push(bytes_of(rest), rest.size());
      rest.remove_prefix(taken);
      outs.clear();
      ASSERT_FALSE(drain(decoder, outs) == Decoded::Status::need_more && taken == 0) << "stuck";
    }
    const std::string_view up = "\033[A";
    ASSERT_EQ(decoder.push(bytes_of(up), up.size()), up.size());
    outs.clear();
    EXPECT_EQ(drain(decoder, outs), Decoded::Status::empty);
    ASSERT_FALSE(outs.empty());
    EXPECT_EQ(outs.back(), press(key(KeyId::up)));
  }
}

}  // namespace

// Code page 437, the character set of the screen and of the typed line: the
// glyph that each byte shows, the byte that a typed character stands for, and
// UTF-8, written and read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/byte_string.h"

namespace quilby {

namespace cp437_detail {

// The glyph of every byte. The control bytes 1 to 31 and 127 show their
// graphics; 0 and 255 (a no-break space) show as a blank.
inline constexpr std::array<char32_t, 256> glyphs = {
    // 0x00
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    // 0x10
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 0x20
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    // 0x30
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    // 0x40
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    // 0x50
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    // 0x60
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    // 0x70
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 0x80
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    // 0x90
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    // 0xA0
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    // 0xB0
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    // 0xC0
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    // 0xD0
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    // 0xE0
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    // 0xF0
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U' ',
};

}  // namespace cp437_detail

// The glyph that `byte` shows on the screen.
constexpr char32_t cp437_to_unicode(std::uint8_t byte) { return cp437_detail::glyphs[byte]; }

// The byte of a typed character: printable ASCII is itself, every other
// character is the byte whose glyph it is (the graphics of the control bytes
// included, and U+00A0 as 255). Control code points and characters without a
// glyph give nothing.
std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point);

// Writes the UTF-8 form of `code_point` into `out` and returns its length,
// 1 to 4. A surrogate or a value beyond U+10FFFF is written as U+FFFD.
constexpr int encode_utf8(char32_t code_point, char out[4]) {
  if (code_point < 0x80) {
    out[0] = static_cast<char>(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code_point >> 6));
    out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 2;
  }
  if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) {
    code_point = 0xFFFD;
  }
  if (code_point < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code_point >> 12));
    out[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code_point >> 18));
  out[1] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code_point & 0x3F));
  return 4;
}

// Appends the glyph of `byte` to `out` in UTF-8.
inline void append_glyph(ByteString& out, std::uint8_t byte) {
  char utf8[4];
  const int length = encode_utf8(cp437_to_unicode(byte), utf8);
  out.append(utf8, static_cast<std::size_t>(length));
}

// The UTF-8 character that begins the `count` bytes at `bytes` (at least
// one).
struct Utf8Char {
  enum class Status : std::uint8_t {
    valid,       // `code_point`, in `length` bytes
    invalid,     // the first `length` bytes are no character: a byte that
                 // cannot begin one; a character broken off by the byte after
                 // them, which may begin the next; an overlong form, a
                 // surrogate or a value beyond U+10FFFF
    incomplete,  // every byte there begins one character that needs more
  };
  Status status = Status::invalid;
  std::size_t length = 1;
  char32_t code_point = 0;
};

constexpr Utf8Char decode_utf8(const std::uint8_t* bytes, std::size_t count) {
  using Status = Utf8Char::Status;
  const std::uint8_t lead = bytes[0];
  if (lead < 0x80) return {Status::valid, 1, lead};
  std::size_t length = 0;
  char32_t code_point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07u;
  } else {
    return {Status::invalid, 1, 0};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= count) return {Status::incomplete, count, 0};
    if ((bytes[k] & 0xC0) != 0x80) return {Status::invalid, k, 0};
    code_point = (code_point << 6) | (bytes[k] & 0x3Fu);
  }
  const bool overlong = (length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000);
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  if (overlong || surrogate || code_point > 0x10FFFF) return {Status::invalid, length, 0};
  return {Status::valid, length, code_point};
}

}  // namespace quilby

/*
 * Measures the text in one switch and appends it in another; the two must agree case by case, or
 * the reserved length no longer fits.
 */
#include "platform/web/printer_text.h"

#include "platform/cp437.h"

namespace quilby::web {

namespace {

// The length of a byte's text.
std::size_t text_length(std::uint8_t byte) {
  switch (byte) {
    case '\r': return 2;
    case '\t': case '\n': case '\f': return 1;
    case '\a': return 0;
    default: {
      char utf8[4];
      return static_cast<std::size_t>(encode_utf8(cp437_to_unicode(byte), utf8));
    }
  }
}

}  // namespace

std::string printer_text(std::span<const std::uint8_t> bytes) {
  // Bytes 41 0D DB 07 (hex) count 1 + 2 + 3 + 0 = 6: a letter, CR LF, the full block U+2588,
  // nothing.
  std::size_t length = 0;
  for (const std::uint8_t byte : bytes) length += text_length(byte);
  std::string text;
  text.reserve(length);
  for (const std::uint8_t byte : bytes) {
    switch (byte) {
      case '\r': text += "\r\n"; break;
      case '\t': case '\n': case '\f': text += static_cast<char>(byte); break;
      case '\a': break;
      default: append_glyph(text, byte); break;
    }
  }
  return text;
}

}  // namespace quilby::web

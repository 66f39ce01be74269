/*
 * Turns UTF-8 into code page 437 bytes and places them in the grid, keeping row and column between
 * calls so later text continues there.
 */
#include "platform/early_text.h"

#include <algorithm>

#include "platform/cp437.h"

namespace quilby {

namespace {

// The byte of the glyph that begins at `at`, or the control byte; `at`
// moves past it.
std::uint8_t next_early_byte(const std::uint8_t* bytes, std::size_t count, std::size_t& at) {
  const Utf8Char c = decode_utf8(bytes + at, count - at);
  if (c.status != Utf8Char::Status::valid) {
    // Skips one byte, not c.length: a cut-off E2 82 shows as two question marks.
    ++at;
    return '?';
  }
  at += c.length;
  // unicode_to_cp437 gives nothing for control code points, so these would become '?'.
  if (c.code_point == '\r' || c.code_point == '\n') return static_cast<std::uint8_t>(c.code_point);
  return unicode_to_cp437(c.code_point).value_or(static_cast<std::uint8_t>('?'));
}

}  // namespace

void EarlyText::write(const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t at = 0; at < count;) {
    const std::uint8_t byte = next_early_byte(bytes, count, at);
    if (byte == '\r') {
      column_ = 1;
    } else if (byte == '\n') {
      if (row_ < screen_height) ++row_;
    } else if (column_ <= screen_width) {
      grid_.at(row_, column_++).character = byte;
    }
  }
  grid_.cursor_row = row_;
  // A full row leaves column_ at 81; the cursor stays on 80.
  grid_.cursor_column = std::min(column_, screen_width);
}

}  // namespace quilby

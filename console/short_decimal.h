// The decimal form as it is nearly always typed, read sixteen bytes at a
// time: an optional sign, then at most sixteen bytes of digits with at most
// one point among them, up to the end of the line. The bytes are placed at
// the end of a window of sixteen, filled with "0" before them, so that the
// window read as digits is the number; the point is taken out by moving the
// bytes before it up one place. Everything else is left to the general way.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/byte_words.h"

namespace quilby {

struct ShortDecimal {
  bool negative = false;
  std::uint64_t digits = 0;  // every digit written, as a whole number: below 10^16
  int after_point = 0;       // how many of them stand after the point
};

namespace short_decimal {

inline constexpr std::size_t longest = 16;  // bytes after the sign

using byte_words::low_bytes;
using byte_words::zero_chars;

inline constexpr std::uint64_t top_bits = byte_words::each<std::uint64_t>(0x80);

// Whether every byte is a digit "0" to "9": below 0x30 or from 0x3A on, a
// byte sets its top bit in one of the two. A byte that is a digit carries
// nothing into the next, so the lowest byte that is none always shows.
constexpr bool all_digits(std::uint64_t word) {
  return (((word + 0x4646'4646'4646'4646) | (word - zero_chars)) & top_bits) == 0;
}

// The top bit of the lowest byte that is a point, and maybe of bytes above
// it; 0 when no byte is a point.
constexpr std::uint64_t point_bytes(std::uint64_t word) { return byte_words::equal_marks_from_first(word, '.'); }

static_assert(all_digits(0x3930'3132'3334'3536) && !all_digits(0x3930'3132'3334'353A));
static_assert(!all_digits(0x2F30'3132'3334'3536) && !all_digits(0x3930'B132'3334'3536));
static_assert(point_bytes(0x3030'3030'3030'3030) == 0 && point_bytes(0x3030'3030'3030'2F30) == 0);
static_assert((point_bytes(0x2E30'2E2F'3030'AE2E) & -point_bytes(0x2E30'2E2F'3030'AE2E)) == 0x80);
static_assert((point_bytes(0x2E30'2E2F'3030'AE30) & -point_bytes(0x2E30'2E2F'3030'AE30)) == 0x8000'0000'0000);

// Bytes [0, n) from p, 0 < n < 8, in the lowest n bytes of a word, the
// rest 0. The loads may overlap, and read no byte beyond p + n.
inline std::uint64_t load_below_8(const char* p, unsigned n) {
  if (n >= 4) {
    using byte_words::load;
    return load<std::uint32_t>(p) | std::uint64_t{load<std::uint32_t>(p + n - 4)} << (8 * (n - 4));
  }
  const auto byte = [p](unsigned i) { return std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i); };
  return byte(0) | byte(n / 2) | byte(n - 1);
}

}  // namespace short_decimal

// Reads the short form from `position` (at most the line's size) to the end
// of the line into `text`; false when there is no byte after the sign or
// the bytes are not of that form, and then `text` is to be thrown away.
inline bool read_short_decimal(std::string_view line, std::size_t position, ShortDecimal& text) {
  using namespace short_decimal;
  if constexpr (std::endian::native != std::endian::little) return false;
  const char* p = line.data() + position;
  std::size_t n = line.size() - position;
  if (n != 0 && (*p == '-' || *p == '+')) {
    text.negative = *p == '-';
    ++p;
    --n;
  }
  if (n == 0 || n > longest) return false;

  // The window: `first` holds its bytes 0 to 7, `second` 8 to 15, each in
  // memory order (byte 0 lowest); the text ends at byte 15.
  const auto count = static_cast<unsigned>(n);
  std::uint64_t first = zero_chars;
  std::uint64_t second = 0;
  if (count >= 8) {
    second = byte_words::load(p + count - 8);
    first = byte_words::toward_later(byte_words::load(p), static_cast<int>(8 * (16 - count))) |
            (zero_chars & low_bytes(16 - count));
  } else {
    second = byte_words::toward_later(load_below_8(p, count), static_cast<int>(8 * (8 - count))) |
             (zero_chars & low_bytes(8 - count));
  }

  // The point, if any: the lowest of the second word, else of the first.
  // Bytes 0 to `point` - 1 move up one place over it, and byte 0 becomes
  // "0"; `point` is -1 when there is none, and nothing moves. Then every
  // byte must be a digit, which a second point is not.
  const std::uint64_t first_points = point_bytes(first);
  const std::uint64_t second_points = point_bytes(second);
  int point = -1;
  if (second_points != 0) {
    point = 8 + std::countr_zero(second_points) / 8;
  } else if (first_points != 0) {
    point = std::countr_zero(first_points) / 8;
  }
  const auto moved = static_cast<unsigned>(point + 1);  // 0 to 16 bytes
  const std::uint64_t first_moved = low_bytes(moved < 8 ? moved : 8);
  const std::uint64_t second_moved = low_bytes(moved > 8 ? moved - 8 : 0);
  second = (second & ~second_moved) | (((second << 8) | (first >> 56)) & second_moved);
  first = (first & ~first_moved) | (((first << 8) | 0x30) & first_moved);
  if (!all_digits(first) || !all_digits(second)) return false;

  text.digits = byte_words::eight_digit_value(first) * 100'000'000 + byte_words::eight_digit_value(second);
  text.after_point = point < 0 ? 0 : 15 - point;
  return true;
}

}  // namespace quilby

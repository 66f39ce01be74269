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
#include <cstring>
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

inline constexpr std::uint64_t zeros = byte_words::each<std::uint64_t>('0');  // "00000000"
inline constexpr std::uint64_t top_bits = byte_words::each<std::uint64_t>(0x80);

// A word moved up by `bytes` bytes, 0 <= bytes <= 8: 0 at 8.
constexpr std::uint64_t moved_up(std::uint64_t word, unsigned bytes) {
  return bytes >= 8 ? 0 : word << (8 * bytes);
}

// Whether every byte is a digit "0" to "9": below 0x30 or from 0x3A on, a
// byte sets its top bit in one of the two. A byte that is a digit carries
// nothing into the next, so the lowest byte that is none always shows.
constexpr bool all_digits(std::uint64_t word) {
  return (((word + 0x4646'4646'4646'4646) | (word - zeros)) & top_bits) == 0;
}

// The top bit of the lowest byte that is a point, and maybe of bytes above
// it; 0 when no byte is a point.
constexpr std::uint64_t point_bytes(std::uint64_t word) { return byte_words::equal_marks_from_first(word, '.'); }

// Eight digits, the first in the lowest byte, as a number: pairs, then
// fours, then the eight, each step one multiplication.
constexpr std::uint32_t eight_digits(std::uint64_t word) {
  std::uint64_t x = word - zeros;
  x = x * 10 + (x >> 8);  // each even byte: two digits, 0 to 99
  x = ((x & 0x0000'00FF'0000'00FF) * (100 + (std::uint64_t{1000000} << 32)) +
       ((x >> 16) & 0x0000'00FF'0000'00FF) * (1 + (std::uint64_t{10000} << 32))) >>
      32;
  return static_cast<std::uint32_t>(x);
}

static_assert(eight_digits(0x3837'3635'3433'3231) == 12345678);  // "12345678"
static_assert(eight_digits(zeros) == 0 && eight_digits(0x3939'3939'3939'3939) == 99999999);
static_assert(all_digits(0x3930'3132'3334'3536) && !all_digits(0x3930'3132'3334'353A));
static_assert(!all_digits(0x2F30'3132'3334'3536) && !all_digits(0x3930'B132'3334'3536));
static_assert(point_bytes(0x3030'3030'3030'3030) == 0 && point_bytes(0x3030'3030'3030'2F30) == 0);
static_assert((point_bytes(0x2E30'2E2F'3030'AE2E) & -point_bytes(0x2E30'2E2F'3030'AE2E)) == 0x80);
static_assert((point_bytes(0x2E30'2E2F'3030'AE30) & -point_bytes(0x2E30'2E2F'3030'AE30)) == 0x8000'0000'0000);

inline std::uint64_t load_8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

inline std::uint64_t load_4(const char* p) {
  std::uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Bytes [0, n) from p, 0 < n < 8, in the lowest n bytes of a word, the
// rest 0. The loads may overlap, and read no byte beyond p + n.
inline std::uint64_t load_below_8(const char* p, unsigned n) {
  if (n >= 4) return load_4(p) | load_4(p + n - 4) << (8 * (n - 4));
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
  std::uint64_t first = zeros;
  std::uint64_t second = 0;
  if (count >= 8) {
    second = load_8(p + count - 8);
    first = moved_up(load_8(p), 16 - count) | (zeros & low_bytes(16 - count));
  } else {
    second = moved_up(load_below_8(p, count), 8 - count) | (zeros & low_bytes(8 - count));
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

  const std::uint32_t high = eight_digits(first);
  const std::uint32_t low = eight_digits(second);
  text.digits = std::uint64_t{high} * 100'000'000 + low;
  text.after_point = point < 0 ? 0 : 15 - point;
  return true;
}

}  // namespace quilby

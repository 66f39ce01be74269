// Tests on the bytes of a word at once, for the scans of plain text: the
// stream's block appends, the echo of a typed line and the read-ahead of a
// redirected input, the short form of a typed number. Each is exact for
// every byte of the word unless it says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quilby::byte_words {

// A word with `byte` in each of its bytes.
template <class Word>
constexpr Word each(std::uint8_t byte) {
  return static_cast<Word>(static_cast<Word>(~Word{0}) / 0xFF * byte);
}

// Whether no byte of `word` is below 32: each has one of its top three bits
// set, and those bits, moved to the bottom of their byte, make it reach 0x80
// when 0x7F is added.
template <class Word>
constexpr bool none_below_32(Word word) {
  const Word tops = each<Word>(0x80);
  return (((((word >> 5) & each<Word>(0x07)) + each<Word>(0x7F))) & tops) == tops;
}

// Whether no byte of `word` is `byte`: no byte of the word exclusive-or
// `byte` is zero.
constexpr bool none_equal(std::uint64_t word, std::uint8_t byte) {
  const std::uint64_t ones = each<std::uint64_t>(0x01);
  const std::uint64_t x = word ^ each<std::uint64_t>(byte);
  return ((x - ones) & ~x & each<std::uint64_t>(0x80)) == 0;
}

// The lowest `count` bytes of a word set (its first `count` bytes in memory
// on a little-endian machine), all eight from 8 on.
constexpr std::uint64_t low_bytes(std::size_t count) {
  return count >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
}

// The bytes of `word` below 32, each marked by its top bit, the others
// clear: the same sum as above, exact for every byte.
constexpr std::uint64_t below_32_marks(std::uint64_t word) {
  const std::uint64_t tops = each<std::uint64_t>(0x80);
  return ~(((word >> 5) & each<std::uint64_t>(0x07)) + each<std::uint64_t>(0x7F)) & tops;
}

// The bytes of `word` equal to `byte`, marked by their top bit. Exact for
// the lowest marked byte, which is the lowest equal one; a byte above an
// equal one may be marked too (the borrow of the subtraction runs upward).
constexpr std::uint64_t equal_marks_from_first(std::uint64_t word, std::uint8_t byte) {
  const std::uint64_t x = word ^ each<std::uint64_t>(byte);
  return (x - each<std::uint64_t>(0x01)) & ~x & each<std::uint64_t>(0x80);
}

static_assert(low_bytes(0) == 0 && low_bytes(3) == 0xFF'FFFF && low_bytes(8) == ~std::uint64_t{0});
static_assert(none_below_32<std::uint64_t>(0x2020'2020'2020'2020));
static_assert(below_32_marks(0x2020'1F20'00FF'2020) == 0x0000'8000'8000'0000);
static_assert(equal_marks_from_first(0x0101'FE41'FE41'4141, 0xFE) == 0x0000'8000'8000'0000);
// A 1 just above a 0 is marked as well; the lowest mark is the 0.
static_assert(equal_marks_from_first(0x4141'4141'4141'0100, 0) == 0x0000'0000'0000'8080);
static_assert(!none_below_32<std::uint64_t>(0x2020'201F'2020'2020));
static_assert(none_below_32<std::uint32_t>(0xFFFF'FF20) && !none_below_32<std::uint32_t>(0x2000'2020));
static_assert(none_equal(0x1010'1010'1010'1010, 13) && !none_equal(0x1010'0D10'1010'1010, 13));
static_assert(!none_equal(0xFF10'1010'1010'1010, 0xFF) && !none_equal(0x1010'1010'1010'10FF, 0xFF));

}  // namespace quilby::byte_words

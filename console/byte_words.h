// Bytes handled a word at a time. Tests on the bytes of a word at once, for
// the scans of plain text: the stream's block appends, the echo of a typed
// line and the read-ahead of a redirected input, the short form of a typed
// number; each is exact for every byte of the word unless it says
// otherwise. Then the loads and stores of words, the copies of short runs,
// and the digit characters of a word with their value.
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quilby::byte_words {

// A word of bytes is in memory order: on a little-endian machine the first
// byte is the lowest.
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
inline constexpr bool little_endian = std::endian::native == std::endian::little;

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

// The word of the bytes from `p` on, and the bytes of `word` stored from
// `p` on; eight bytes unless another Word is named.
template <class Word = std::uint64_t>
inline Word load(const void* p) {
  Word word;
  std::memcpy(&word, p, sizeof word);
  return word;
}
template <class Word = std::uint64_t>
inline void store(void* p, std::type_identity_t<Word> word) {
  std::memcpy(p, &word, sizeof word);
}

// A 32-bit x86 target without SSE passes these vectors otherwise than one
// with it; every function that takes or gives one, here and in the scans
// that include this header, is in line and compiled the same way wherever
// it is used, so the difference never meets. Such a target has no vector
// unit either: its scans leave the lanes out and take words.
#pragma GCC diagnostic ignored "-Wpsabi"
#if defined(__SSE2__) || defined(__ARM_NEON)
inline constexpr bool native_lanes = true;
#else
inline constexpr bool native_lanes = false;
#endif

// Sixteen bytes as one vector of the compiler's: the long scans test all
// sixteen at once, and the word tests above then find the place exactly. A
// comparison of two sets of lanes gives each lane all ones or zero.
using Lanes16 = std::uint8_t __attribute__((vector_size(16)));
inline Lanes16 load_lanes(const void* p) {
  Lanes16 lanes;
  std::memcpy(&lanes, p, sizeof lanes);
  return lanes;
}
// What a comparison of two Lanes16 gives.
using LaneMarks = std::int8_t __attribute__((vector_size(16)));
inline constexpr Lanes16 lanes_of(std::uint8_t byte) {
  return Lanes16{} + byte;
}
// Whether any lane of a comparison's result is set: the lanes' top bits at
// once where the processor gathers them, else the two halves as words.
template <class Result>
inline bool any_lane(Result result) {
  static_assert(sizeof result == 16);
#ifdef __SSE2__
  return _mm_movemask_epi8(std::bit_cast<__m128i>(result)) != 0;
#else
  std::uint64_t halves[2];
  std::memcpy(halves, &result, sizeof halves);
  return (halves[0] | halves[1]) != 0;
#endif
}
// The first lane (0 to 15) that a comparison's result sets, or 16 when it
// sets none: the lanes' top bits gathered at once where the processor can,
// else the first byte of the two halves that is set.
template <class Result>
inline int first_lane(Result result) {
  static_assert(sizeof result == 16);
#ifdef __SSE2__
  return std::countr_zero(static_cast<unsigned>(_mm_movemask_epi8(std::bit_cast<__m128i>(result))) | 0x1'0000u);
#else
  std::uint64_t halves[2];
  std::memcpy(halves, &result, sizeof halves);
  for (int half = 0; half < 2; ++half) {
    if (halves[half] != 0) {
      return 8 * half + (little_endian ? std::countr_zero(halves[half]) : std::countl_zero(halves[half])) / 8;
    }
  }
  return 16;
#endif
}
// The first stretch of sixteen bytes from `from` on, toward `end`, that
// `refused` marks a byte of (the lanes of the bytes it refuses set), or the
// last place from which sixteen bytes are left: the first sixteen, which
// end most runs, then thirty-two bytes a step while they last, with one
// test for both halves. Without a vector unit it skips nothing.
template <class Refused>
inline const std::uint8_t* skip_lanes(const std::uint8_t* from, const std::uint8_t* end, Refused refused) {
  if constexpr (native_lanes) {
    if (end - from < 16 || any_lane(refused(load_lanes(from)))) return from;
    from += 16;
    while (end - from >= 32 && !any_lane(refused(load_lanes(from)) | refused(load_lanes(from + 16)))) from += 32;
    while (end - from >= 16 && !any_lane(refused(load_lanes(from)))) from += 16;
  }
  return from;
}

// Shifts toward the later or the earlier bytes of a word by 0..64 bits: 0
// at 64, where a shift of the word is not defined.
constexpr std::uint64_t toward_later(std::uint64_t word, int bits) {
  if (bits >= 64) return 0;
  return little_endian ? word << bits : word >> bits;
}
constexpr std::uint64_t toward_earlier(std::uint64_t word, int bits) {
  if (bits >= 64) return 0;
  return little_endian ? word >> bits : word << bits;
}

// Sixteen bytes copied as one.
using Block16 = std::array<std::uint8_t, 16>;

// The run's first and last Word, for sizeof(Word) <= count <= 2 * sizeof(Word).
template <typename Word>
inline void copy_run_ends(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
  const Word first = load<Word>(from);
  const Word last = load<Word>(from + count - sizeof(Word));
  store<Word>(to, first);
  store<Word>(to + count - sizeof(Word), last);
}

// Copies a short run of `count` bytes, 16 at most, without a call: two
// words at its two ends that may overlap, two halves of a word, or single
// bytes. The two stretches must not overlap.
inline constexpr std::size_t short_run_limit = 16;
[[gnu::always_inline]] inline void copy_short_run(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
  assert(count <= short_run_limit);
  if (count >= 8) {
    copy_run_ends<std::uint64_t>(to, from, count);
  } else if (count >= 4) {
    copy_run_ends<std::uint32_t>(to, from, count);
  } else if (count > 0) {
    to[0] = from[0];
    to[count / 2] = from[count / 2];
    to[count - 1] = from[count - 1];
  }
}

// Digit characters, eight to a word.
inline constexpr std::uint64_t zero_chars = each<std::uint64_t>('0');  // "00000000"

// The bytes of a word in the opposite order.
constexpr std::uint64_t byte_reversed(std::uint64_t word) {
  std::uint64_t reversed = 0;
  for (int i = 0; i < 8; ++i, word >>= 8) reversed = (reversed << 8) | (word & 0xFF);
  return reversed;
}

// The value of the 8 digit characters of `word`, '\0' counting as 0, in
// lanes of one word: the four pairs first, each in an even byte (0 to 99),
// then all four at once, two of them in each of two products.
constexpr std::uint64_t eight_digit_value(std::uint64_t word) {
  if constexpr (!little_endian) word = byte_reversed(word);  // first character lowest
  std::uint64_t v = word & 0x0F0F'0F0F'0F0F'0F0F;
  v = v * 10 + (v >> 8);
  constexpr std::uint64_t pair_lanes = 0x0000'00FF'0000'00FF;
  return ((v & pair_lanes) * (100 + (std::uint64_t{1000000} << 32)) +
          ((v >> 16) & pair_lanes) * (1 + (std::uint64_t{10000} << 32))) >>
         32;
}

static_assert(eight_digit_value(little_endian ? 0x3837'3635'3433'3231 : 0x3132'3334'3536'3738) ==
              12345678);  // "12345678"
static_assert(eight_digit_value(little_endian ? 0x0000'0000'0000'3231 : 0x3132'0000'0000'0000) ==
              12000000);  // "12" and six '\0'
static_assert(eight_digit_value(zero_chars) == 0 && eight_digit_value(0x3939'3939'3939'3939) == 99999999);

}  // namespace quilby::byte_words

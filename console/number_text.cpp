#include "console/number_text.h"

#include "console/bit_cast.h"
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "console/byte_words.h"
#include "console/extended.h"
#include "console/wide_product.h"

namespace quilby {
namespace {

// IEEE 754 binary32: 1 sign bit, 8 exponent bits biased by 127, 23 fraction
// bits; an exponent field of 0 holds zero and the subnormals.
constexpr std::uint32_t single_sign_mask = 0x8000'0000;
constexpr std::uint32_t single_exponent_mask = 0x7F80'0000;
constexpr std::uint32_t single_fraction_mask = 0x007F'FFFF;
constexpr std::uint32_t single_hidden_bit = 0x0080'0000;
constexpr int single_fraction_bits = 23;
constexpr int single_exponent_bias = 127;
// The NaN that invalid operations produce: sign set, top fraction bit only.
constexpr std::uint32_t single_indefinite = 0xFFC0'0000;

// 1 - 922 * 2^-64: a scaled value this large would reach 1 once the bias is
// added, a whole number instead of a first digit after the point; it is
// scaled down once more instead.
constexpr Extended scale_limit{0xFFFF'FFFF'FFFF'FC66, extended_bias - 1};
[[maybe_unused]] constexpr Extended one_and_an_eighth{0x9000'0000'0000'0000, extended_bias};

// The digits are taken from a fraction 0 <= F < 1 held as F * 2^72, in a
// high word of 8 bits and a low word. The scaled value, about 0.1 up to 1,
// has its leading bit 1 to 5 places below the point, so its 64 bits end at
// most 68 places below: it fits exactly.
constexpr int fraction_bits = 72;
constexpr int fraction_high_bits = fraction_bits - 64;
// 922 * 2^-64: a little under half a unit in the 16th digit, which makes
// up for the rounding of the scaling products.
constexpr std::uint64_t conversion_bias = std::uint64_t{922} << fraction_high_bits;

constexpr int max_digits = 16;

// Parameters of the estimate of the decimal exponent, in units of 2^-16.
constexpr int log10_2_scaled = 19728;          // log10(2) * 2^16
constexpr int exponent_tweak_scaled = 77;      // per 256 of the exponent
constexpr int leading_bits_scaled = 154;       // per unit of the top 8 bits
constexpr int estimate_offset = 323162868;

constexpr std::uint64_t ten_to_15 = 1'000'000'000'000'000;
constexpr std::uint64_t ten_to_16 = 10'000'000'000'000'000;
constexpr std::array<std::uint64_t, 20> powers_of_ten = [] {
  std::array<std::uint64_t, 20> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}();

// Digit strings are handled 8 characters at a time, as one word in memory
// order: on a little-endian machine the first character is the lowest byte.
using byte_words::byte_reversed;
using byte_words::eight_digit_value;
using byte_words::little_endian;
using byte_words::load;
using byte_words::store;
using byte_words::toward_earlier;
using byte_words::toward_later;
using byte_words::zero_chars;  // "00000000"

// The 8 digit characters of value (< 10^8), leading zeros kept, computed in
// lanes of one word: two halves of 4 digits, then four pairs, then eight
// digits. In each lane the earlier (higher) part goes to the lower bits.
[[gnu::always_inline]] inline std::uint64_t eight_digit_chars(std::uint32_t value) {
  assert(value < 100'000'000);
  const std::uint64_t halves = (value / 10000) | (std::uint64_t{value % 10000} << 32);
  // x / 100 as (x * 10486) >> 20 is exact for x < 10000, x / 10 as
  // (x * 103) >> 10 for x < 100; no lane's product reaches the next lane.
  const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000'007F'0000'007F;
  const std::uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F'000F'000F'000F;
  const std::uint64_t digits = tens | ((pairs - tens * 10) << 8);
  const std::uint64_t chars = digits | zero_chars;
  // The lanes were built first character lowest.
  return little_endian ? chars : byte_reversed(chars);
}

// The number of '0' characters that end the 8 digit characters of `word`.
int trailing_zero_digits(std::uint64_t word) {
  const std::uint64_t zero_bytes = word ^ zero_chars;  // each '0' becomes 0
  return (little_endian ? std::countl_zero(zero_bytes) : std::countr_zero(zero_bytes)) / 8;
}

// The first `kept` (0..8) characters of `word`, the rest cleared to '\0'.
std::uint64_t first_chars(std::uint64_t word, int kept) {
  const int clear = (8 - kept) * 8;
  return toward_earlier(toward_later(word, clear), clear);
}

// Sets the digits to the 16 digits of q (10^15 <= q < 10^16) without their
// trailing zeros.
void set_digits(DecimalDigits& d, std::uint64_t q) {
  assert(q >= ten_to_15 && q < ten_to_16);
  const std::uint64_t first = eight_digit_chars(static_cast<std::uint32_t>(q / 100'000'000));
  const std::uint64_t second = eight_digit_chars(static_cast<std::uint32_t>(q % 100'000'000));
  const int second_zeros = trailing_zero_digits(second);
  const int first_zeros = second_zeros == 8 ? trailing_zero_digits(first) : 0;
  d.count = max_digits - second_zeros - first_zeros;
  store(d.digits.data(), first_chars(first, 8 - first_zeros));
  store(d.digits.data() + 8, first_chars(second, 8 - second_zeros));
}

// The 16 digits as a number, zeros standing for the positions not in use.
std::uint64_t sixteen_digit_value(const DecimalDigits& d) {
  return eight_digit_value(load(d.digits.data())) * 100'000'000 +
         eight_digit_value(load(d.digits.data() + 8));
}

// Sets the digits to the first `kept` (1..8) characters of `word` without
// their trailing zeros; the first character is not '0'.
void set_first_digits(DecimalDigits& d, std::uint64_t word, int kept) {
  // With '0's past the kept characters, all the trailing '0's are counted.
  const std::uint64_t padded = first_chars(word, kept) | toward_later(zero_chars, kept * 8);
  d.count = 8 - trailing_zero_digits(padded);
  store(d.digits.data(), first_chars(word, d.count));
  store(d.digits.data() + 8, 0);
}

// The 8 characters of the digits from `offset` (0..8) on, as one word.
std::uint64_t digit_chars_from(const DecimalDigits& d, int offset) {
  const std::uint64_t first = load(d.digits.data());
  const std::uint64_t second = load(d.digits.data() + 8);
  return toward_earlier(first, offset * 8) | toward_later(second, 64 - offset * 8);
}

void set_text(DecimalDigits& d, std::string_view text) {
  assert(text.size() <= d.digits.size());
  for (std::size_t i = 0; i < text.size(); ++i) d.digits[i] = text[i];
  d.count = static_cast<int>(text.size());
}

// The finite nonzero magnitude as an exact extended value; subnormals are
// normalised.
Extended extended_from_single(std::uint32_t magnitude) {
  assert(magnitude != 0 && (magnitude & single_exponent_mask) != single_exponent_mask);
  const int field = static_cast<int>(magnitude >> single_fraction_bits);
  std::uint32_t integer = magnitude & single_fraction_mask;
  if (field != 0) integer |= single_hidden_bit;
  // magnitude = integer * 2^(e - 127 - 23), where e is 1 for subnormals.
  const int binary_exponent =
      (field != 0 ? field : 1) - single_exponent_bias - single_fraction_bits;
  Extended x = extended_from_integer(integer);
  x.exponent += binary_exponent;
  return x;
}

// An estimate k of the decimal exponent of x, such that x * 10^-k lies from
// 0.1005 to 1.067 for every Single: 2^-16 times a straight-line fit of
// log10(x) + 1 over the exponent and the top 8 significand bits, rounded
// toward minus infinity.
int estimate_decimal_exponent(Extended x) {
  assert(x.exponent > 0 && x.exponent < 32768);
  const int top_bits = static_cast<int>(x.significand >> 56);
  const int estimate = log10_2_scaled * x.exponent +
                       exponent_tweak_scaled * (x.exponent / 256) +
                       leading_bits_scaled * top_bits - estimate_offset;
  return estimate >> 16;  // an arithmetic shift: rounds toward minus infinity
}

bool holds_non_finite_text(const DecimalDigits& d) { return d.count == 5 && d.digits[1] == '#'; }

// The rule that picks the notation: fixed when at most `significant` digits
// stand before the point and the last digit stands at most `significant`
// places after it.
constexpr bool uses_fixed_notation(int count, int point, int significant) {
  return point <= significant && count - point <= significant;
}

}  // namespace

DecimalDigits to_decimal_digits(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t magnitude = bits & ~single_sign_mask;
  DecimalDigits d;
  if (magnitude == 0) {  // zero of either sign has a blank sign position
    set_text(d, "0");
    d.point = 1;
    return d;
  }
  d.sign = (bits & single_sign_mask) != 0 ? '-' : ' ';
  if ((bits & single_exponent_mask) == single_exponent_mask) {
    const bool infinity = (bits & single_fraction_mask) == 0;
    set_text(d, infinity ? "1#INF" : bits == single_indefinite ? "1#IND" : "1#NAN");
    d.point = 1;
    return d;
  }

  // s = v * 10^-k, with one more step down when the estimate fell short.
  const Extended v = extended_from_single(magnitude);
  int k = estimate_decimal_exponent(v);
  Extended s = scale_by_power_of_ten(v, k < 0 ? -k : k, k > 0);
  // The estimate leaves s from 0.1005 to 1.067, well inside (0.1, 1.125).
  assert(not_less(s, powers_down[0]) && !not_less(s, one_and_an_eighth));
  if (not_less(s, scale_limit)) {
    s = multiply(s, powers_down[0]);
    ++k;
  }

  // F = s + conversion_bias, exactly; 0.1 <= F < 1.
  const int shift = s.exponent - extended_bias - 63 + fraction_bits;
  assert(shift >= 0 && shift <= fraction_high_bits);
  std::uint64_t f_high = shift == 0 ? 0 : s.significand >> (64 - shift);
  std::uint64_t f_low = s.significand << shift;
  f_low += conversion_bias;
  if (f_low < conversion_bias) ++f_high;  // the carry
  assert(f_high >> fraction_high_bits == 0);
  assert(f_high * 10 + wide_product(f_low, 10).high >= std::uint64_t{1} << fraction_high_bits);

  // The first 16 digits of F, cut off: those of floor(F * 10^16), the same
  // digits that sixteen steps of "times ten, take the integer part" give.
  // F * 10^16 < 2^72 * 2^54: its high word, below 2^63, holds them.
  const std::uint64_t high = wide_product(f_low, ten_to_16).high + f_high * ten_to_16;
  set_digits(d, high >> fraction_high_bits);
  d.point = k;
  return d;
}

DecimalDigits rounded_digits(const DecimalDigits& d, int significant) {
  assert(significant >= 1 && significant <= max_digits);
  assert(d.count >= 1 && d.count <= max_digits);
  if (d.count <= significant || holds_non_finite_text(d)) return d;

  // Adding 5 in the place of the first dropped digit carries into the kept
  // ones exactly when that digit is 5 or more; the kept digits of the sum
  // are the rounded ones.
  DecimalDigits r = d;
  const auto dropped_place = static_cast<std::size_t>(max_digits - 1 - significant);
  if (significant < 8) {  // all in the first 8 digits, one word
    const std::uint64_t first = load(d.digits.data());
    std::uint64_t sum = eight_digit_value(first_chars(first, significant + 1)) +
                        5 * powers_of_ten[dropped_place - 8];
    if (sum >= 100'000'000) {  // all nines: 0.999.. * 10^p becomes 0.1 * 10^(p+1)
      sum = 10'000'000;
      ++r.point;
    }
    set_first_digits(r, eight_digit_chars(static_cast<std::uint32_t>(sum)), significant);
    return r;
  }
  const std::uint64_t sum = sixteen_digit_value(d) + 5 * powers_of_ten[dropped_place];
  const std::uint64_t unit = powers_of_ten[dropped_place + 1];
  if (sum >= ten_to_16) {
    set_digits(r, ten_to_15);
    ++r.point;
  } else {
    set_digits(r, sum - sum % unit);
  }
  return r;
}

namespace {

// Returns the length of the text.
std::size_t layout_number_into(const DecimalDigits& d, int significant, char* const out) {
  // Up to 7 digits: the longest text, "-1.234567E-100", fits the buffer.
  // Digits are copied 8 at a time; the copies may write past the end of the
  // text, never past the buffer, and the length says where the text ends.
  assert(significant >= 1 && significant <= 7);
  assert(d.count >= 1 && (d.count <= significant || holds_non_finite_text(d)));
  const char* const digits = d.digits.data();
  out[0] = d.sign;
  if (holds_non_finite_text(d)) {  // "1#INF" is written "1.#INF"
    out[1] = digits[0];
    out[2] = '.';
    std::memcpy(out + 3, digits + 1, 4);
    return 7;
  }

  const int n = d.count;
  const int p = d.point;
  int length = 0;
  if (uses_fixed_notation(n, p, significant)) {
    if (p <= 0) {  // no zero before the point: ".05"
      out[1] = '.';
      store(out + 2, zero_chars);
      store(out + 2 - p, digit_chars_from(d, 0));
      length = 2 - p + n;
    } else if (p >= n) {  // a whole number, no point: "30". The '\0's past
      // the digits become '0's.
      store(out + 1, digit_chars_from(d, 0) | zero_chars);
      length = 1 + p;
    } else {  // "59.99999"
      store(out + 1, digit_chars_from(d, 0));
      out[1 + p] = '.';
      store(out + 2 + p, digit_chars_from(d, p));
      length = 2 + n;
    }
    return static_cast<std::size_t>(length);
  }

  // "1.234568E+07", "1E-08"
  out[1] = digits[0];
  out[2] = '.';
  store(out + 3, digit_chars_from(d, 1));
  length = n > 1 ? 2 + n : 2;
  const int exponent = p - 1;
  out[length] = 'E';
  out[length + 1] = exponent < 0 ? '-' : '+';
  length += 2;
  auto magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
  assert(magnitude < 1000);
  if (magnitude >= 100) {
    out[length++] = static_cast<char>('0' + magnitude / 100);
    magnitude %= 100;
  }
  out[length] = static_cast<char>('0' + magnitude / 10);
  out[length + 1] = static_cast<char>('0' + magnitude % 10);
  return static_cast<std::size_t>(length + 2);
}

// The item of a number, its text and a blank, built in two words in memory
// order and stored as one block of 16 bytes: a caller that copies the 16
// bytes on at once then reads them as they were stored, from one store.
struct ItemBlock {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
};

// The word whose first byte is `c`, the others 0.
constexpr std::uint64_t first_byte(char c) {
  const std::uint64_t byte = static_cast<std::uint8_t>(c);
  return little_endian ? byte : byte << 56;
}

// The 16 bytes of the block at `out`, as one store.
[[gnu::always_inline]] inline void store_block(char* out, const ItemBlock& block) {
  using Words = std::uint64_t __attribute__((vector_size(16)));
  const Words words = {block.first, block.second};
  std::memcpy(out, &words, sizeof words);
}

// The items of the whole numbers below 100 with a blank sign position, as
// words in memory order: " 7 ", " 42 ".
constexpr std::array<std::uint64_t, 100> small_whole_items = [] {
  std::array<std::uint64_t, 100> items{};
  for (std::size_t n = 0; n < items.size(); ++n) {
    const auto digit = [](std::size_t d) { return static_cast<char>('0' + d); };
    const std::array<char, 4> text =
        n < 10 ? std::array<char, 4>{' ', digit(n), ' ', '\0'} : std::array<char, 4>{' ', digit(n / 10), digit(n % 10), ' '};
    for (std::size_t i = 0; i < text.size(); ++i) items[n] |= toward_later(first_byte(text[i]), static_cast<int>(8 * i));
  }
  return items;
}();

// A whole number below 10^7 has at most seven digits, all exact, and is
// written in full without a point: its item is the sign position, its
// decimal digits and the blank, which is what the three steps give for it.
// Returns the item's length, or 0 for any other value.
std::size_t small_whole_number_item(float value, ItemBlock& block) {
  const float magnitude = std::fabs(value);
  if (!(magnitude < 1e7f)) return 0;
  const auto whole = static_cast<std::uint32_t>(magnitude);  // exact for a whole magnitude
  if (static_cast<float>(whole) != magnitude) return 0;
  const char sign = std::signbit(value) && whole != 0 ? '-' : ' ';
  // Most whole numbers of the result lines, the minutes always, are below
  // 100: one word from the table, the sign put in its place.
  if (whole < 100) {
    block.first = small_whole_items[whole] ^ first_byte(static_cast<char>(sign ^ ' '));
    block.second = 0;
    return whole < 10 ? 3 : 4;
  }
  // The count of digits from comparisons, then the eight characters with
  // leading '0's, of which the last `count` stay.
  const int count = 1 + (whole >= 10) + (whole >= 100) + (whole >= 1000) + (whole >= 10000) +
                    (whole >= 100000) + (whole >= 1000000);
  const std::uint64_t digits = toward_earlier(eight_digit_chars(whole), (8 - count) * 8);
  const std::uint64_t blank = first_byte(' ');
  // The blank goes after the digits, into the second word after seven.
  block.first = first_byte(sign) | toward_later(digits, 8) | toward_later(toward_later(blank, 8 * count), 8);
  block.second = count == 7 ? blank : 0;
  return static_cast<std::size_t>(2 + count);
}

// The item of a text that `write` lays out into a buffer of its own and
// that is then taken into the block, for the ways whose texts are written
// a part at a time; 0 when `write` gives no text.
template <class Write>
std::size_t item_through_buffer(Write write, ItemBlock& block) {
  std::array<char, 16> text{};
  const std::size_t length = write(text.data());
  if (length == 0) return 0;
  text[length] = ' ';
  block.first = load(text.data());
  block.second = load(text.data() + 8);
  return length + 1;
}

// The exact shortcut of format_single. In its domain, 2^-10 up to but not
// including 2^24, the magnitude is M * 2^-k with M below 2^24 and k from 0
// to 33, and its decimal digits start at most 4 places after the point:
// its first eight or nine digits, floor(M * 10^s / 2^k) for the right s
// (1 to 11), are exact in one word, M * 10^s being below 2^61. The first
// seven of them, rounded half up by the eighth, are the digits the three
// steps keep.
constexpr int exact_kept_digits = 7;

// Whether a magnitude with this exponent field lies in the domain: the
// field from that of 2^-10 to that of 2^23.
bool in_exact_domain(int field) {
  constexpr int lowest_field = single_exponent_bias - 10;
  constexpr int highest_field = single_exponent_bias + 23;
  return field >= lowest_field && field <= highest_field;
}

// The digits that the three steps keep, as a whole number of 7 digits
// (trailing zeros included), and the place of the point: value =
// 0.d1..d7 * 10^point, rounded.
struct KeptDigits {
  std::uint64_t q;
  int point;
};

// The place of the point of a magnitude with this exponent field, or one
// place short: 2^e <= magnitude < 2^(e+1), and p - 1 = floor(e * log10(2))
// makes 10^(p-1) <= magnitude < 10^(p+1), so that the magnitude times
// 10^(8-p) has eight or nine digits before the point.
int point_estimate(int field) {
  const int e = field - single_exponent_bias;
  return ((e * 1233) >> 12) + 1;  // an arithmetic shift: rounds toward minus infinity
}

// The kept digits from the first eight or nine digits of the value and the
// estimate of the point.
KeptDigits kept_from_first(std::uint64_t first, int point) {
  assert(first >= powers_of_ten[7] && first < powers_of_ten[9]);
  if (first >= powers_of_ten[8]) {
    first /= 10;
    ++point;
  }
  std::uint64_t q = (first + 5) / 10;  // half up on the eighth digit
  if (q == powers_of_ten[exact_kept_digits]) {  // all nines: 0.999.. * 10^p becomes 0.1 * 10^(p+1)
    q = powers_of_ten[exact_kept_digits - 1];
    ++point;
  }
  return {q, point};
}

KeptDigits kept_digits(std::uint32_t magnitude, int field) {
  const std::uint64_t m = (magnitude & single_fraction_mask) | single_hidden_bit;
  const int k = single_exponent_bias + single_fraction_bits - field;
  const int point = point_estimate(field);
  return kept_from_first((m * powers_of_ten[static_cast<std::size_t>(8 - point)]) >> k, point);
}

// The digits of q, which has `count` (1 to 7) digits and a first one not 0,
// without its trailing zeros. Their characters are stored as one word, so
// that the layout's loads of whole words take them as they were stored.
void set_exact_digits(DecimalDigits& d, std::uint64_t q, int count) {
  assert(count >= 1 && count <= exact_kept_digits);
  while (q % 10 == 0) {
    q /= 10;
    --count;
  }
  d.count = count;
  // Eight characters, 8 - count of them leading zeros, moved to the front.
  store(d.digits.data(), toward_earlier(eight_digit_chars(static_cast<std::uint32_t>(q)), (8 - count) * 8));
}

// The exact shortcut in its stages: the seven digits kept, their
// characters, the layout.
std::size_t exact_number_into(float value, char* const out) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t magnitude = bits & ~single_sign_mask;
  const int field = static_cast<int>(magnitude >> single_fraction_bits);
  if (!in_exact_domain(field)) return 0;
  const KeptDigits kept = kept_digits(magnitude, field);
  DecimalDigits d;
  d.sign = (bits & single_sign_mask) != 0 ? '-' : ' ';
  d.point = kept.point;
  set_exact_digits(d, kept.q, exact_kept_digits);
  return layout_number_into(d, exact_kept_digits, out);
}

#ifdef QUILBY_NATIVE_WIDE
// Finite magnitudes from 2^24 up are whole: M * 2^e with e from 1 to 104,
// exact in 128 bits. Their first eight or nine digits are the quotient by
// a power of ten, taken in at most two divisions by words; their text is
// in exponent notation, from the layout. Nothing for any other value;
// without a native 128-bit integer the three steps take them.
std::size_t large_whole_number_item(float value, ItemBlock& block) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t magnitude = bits & ~single_sign_mask;
  const int field = static_cast<int>(magnitude >> single_fraction_bits);
  constexpr int lowest_field = single_exponent_bias + 24;
  constexpr int infinite_field = 0xFF;
  if (field < lowest_field || field == infinite_field) return 0;
  const std::uint32_t m = (magnitude & single_fraction_mask) | single_hidden_bit;
  __extension__ using u128 = unsigned __int128;
  u128 n = static_cast<u128>(m) << (field - single_exponent_bias - single_fraction_bits);
  const int point = point_estimate(field);
  int places = point - 8;  // 0 to 31: floor(n / 10^places) has eight or nine digits
  constexpr int word_places = 19;  // 10^19 is the largest power of ten in a word
  if (places > word_places) {
    n /= powers_of_ten[word_places];
    places -= word_places;
  }
  const KeptDigits kept =
      kept_from_first(static_cast<std::uint64_t>(n / powers_of_ten[static_cast<std::size_t>(places)]), point);
  DecimalDigits d;
  d.sign = (bits & single_sign_mask) != 0 ? '-' : ' ';
  d.point = kept.point;
  set_exact_digits(d, kept.q, exact_kept_digits);
  return item_through_buffer([&](char* text) { return layout_number_into(d, exact_kept_digits, text); }, block);
}
#endif

// A text of the buffer's own, with its length.
template <class Write>
NumberText text_of(Write write) {
  NumberText text;
  text.length = static_cast<std::uint8_t>(write(text.bytes.data()));
  return text;
}

}  // namespace

NumberText layout_number(const DecimalDigits& d, int significant) {
  return text_of([&](char* out) { return layout_number_into(d, significant, out); });
}

std::optional<NumberText> small_whole_number_text(float value) {
  ItemBlock block;
  const std::size_t length = small_whole_number_item(value, block);
  if (length == 0) return std::nullopt;
  return text_of([&](char* out) {
    store_block(out, block);
    return length - 1;
  });
}

std::optional<NumberText> exact_number_text(float value) {
  const NumberText text = text_of([&](char* out) { return exact_number_into(value, out); });
  if (text.length == 0) return std::nullopt;
  return text;
}

// Each way fills the block only once it knows the value is its own.
std::size_t format_single_item_into(float value, char* out) {
  ItemBlock block;
  std::size_t length = small_whole_number_item(value, block);
  if (length == 0) length = item_through_buffer([&](char* text) { return exact_number_into(value, text); }, block);
#ifdef QUILBY_NATIVE_WIDE
  if (length == 0) length = large_whole_number_item(value, block);
#endif
  if (length == 0) {
    length = item_through_buffer(
        [&](char* text) { return layout_number_into(rounded_digits(to_decimal_digits(value), 7), 7, text); }, block);
  }
  store_block(out, block);
  return length;
}

// The text is the item without its blank.
NumberText format_single(float value) {
  return text_of([&](char* out) { return format_single_item_into(value, out) - 1; });
}

}  // namespace quilby

#include "console/number_parse.h"

#include <algorithm>
#include <array>
#include "console/bit_cast.h"
#include <cassert>
#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>

#include "console/short_decimal.h"

namespace quilby {

namespace {

// IEEE 754 binary64 layout.
constexpr int double_fraction_bits = 52;
constexpr int double_lowest_normal_exponent = -1022;  // unbiased
[[maybe_unused]] constexpr std::uint64_t double_sign_bit = std::uint64_t{1} << 63;

// The largest finite Single plus half a unit in its last place,
// (2 - 2^-24) * 2^127 = 3.4028235677973366E+38: from here on a double
// rounds beyond the largest finite Single.
constexpr double single_overflow_limit = 0x1.ffffffp+127;

// Ranges of the "%" and "&" suffixes.
constexpr std::int64_t short_min = -32768;
constexpr std::int64_t short_max = 32767;
constexpr std::int64_t long_min = -2147483648LL;
constexpr std::int64_t long_max = 2147483647LL;

// The largest exponent that the decimal form distinguishes.
constexpr int exponent_cap = 32767;

constexpr int end_of_line = -1;

// Blanks, as the input statement skips them.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// What the decimal form passes over wherever it stands: blanks and CR.
constexpr bool is_passed_over(char c) { return is_blank(c) || c == '\r'; }

constexpr bool is_decimal_digit(int c) { return c >= '0' && c <= '9'; }

constexpr int upper_case(int byte) { return byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte; }

constexpr std::uint64_t powers_of_ten[] = {
    1,
    10,
    100,
    1000,
    10000,
    100000,
    1000000,
    10000000,
    100000000,
    1000000000,
    10000000000,
    100000000000,
    1000000000000,
    10000000000000,
    100000000000000,
    1000000000000000,
    10000000000000000,
    100000000000000000,
    1000000000000000000,
};

constexpr bool is_suffix(int c) { return c == '!' || c == '#' || c == '%' || c == '&'; }

// The value of each byte as a digit of base 16, letters in either case;
// 16 for a byte that is no digit of any base. Looked up rather than
// tested: the kinds of digit in a radix number are as good as random.
constexpr std::array<std::uint8_t, 256> radix_digit_values = [] {
  std::array<std::uint8_t, 256> values{};
  for (int c = 0; c < 256; ++c) {
    const int upper = upper_case(c);
    values[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(
        is_decimal_digit(upper) ? upper - '0' : upper >= 'A' && upper <= 'F' ? upper - 'A' + 10 : 16);
  }
  return values;
}();

// The value of the byte c (or end_of_line) as a digit of the base, or -1.
constexpr int radix_digit(int c, int base) {
  const int value = c == end_of_line ? 16 : radix_digit_values[static_cast<std::size_t>(c)];
  return value < base ? value : -1;
}
static_assert(radix_digit('7', 8) == 7 && radix_digit('8', 8) == -1 && radix_digit('9', 16) == 9);
static_assert(radix_digit('f', 16) == 15 && radix_digit('G', 16) == -1 && radix_digit(end_of_line, 16) == -1);

// Reads the decimal form byte by byte: `peek` passes over blanks and CR and
// answers the next byte (0 to 255), or end_of_line.
class DecimalReader {
 public:
  DecimalReader(std::string_view line, std::size_t position)
      : line_(line), position_(std::min(position, line.size())) {}

  int peek() {
    for (; position_ < line_.size(); ++position_) {
      const char c = line_[position_];
      if (!is_passed_over(c)) return static_cast<unsigned char>(c);
    }
    return end_of_line;
  }
  void take() { ++position_; }
  // Takes the run of digits from the next byte on, sixteen and then eight
  // at a time while all of them are digits; returns how many were taken.
  // Takes the next eight bytes when all of them are digits, and gives
  // their value; nothing, with nothing taken, otherwise.
  std::optional<std::uint64_t> take_eight_digits() {
    if (line_.size() - position_ < 8) return std::nullopt;
    const std::uint64_t word = byte_words::load(line_.data() + position_);
    if (!short_decimal::all_digits(word)) return std::nullopt;
    position_ += 8;
    return byte_words::eight_digit_value(word);
  }
  std::size_t take_digits() {
    const std::size_t from = position_;
    const auto* const start = reinterpret_cast<const std::uint8_t*>(line_.data());
    position_ = static_cast<std::size_t>(
        byte_words::skip_lanes(start + position_, start + line_.size(),
                               [](byte_words::Lanes16 lanes) {
                                 return lanes - byte_words::lanes_of('0') > byte_words::lanes_of(9);
                               }) -
        start);
    while (line_.size() - position_ >= 8 && short_decimal::all_digits(byte_words::load(line_.data() + position_))) {
      position_ += 8;
    }
    while (position_ < line_.size() && is_decimal_digit(line_[position_])) ++position_;
    return position_ - from;
  }
  std::size_t position() const { return position_; }

 private:
  std::string_view line_;
  std::size_t position_;
};

int decimal_length(std::uint64_t n);

// An optional sign: whether it is "-".
bool lex_sign(DecimalReader& reader) {
  const int c = reader.peek();
  const bool sign = c == '+' || c == '-';
  if (sign) reader.take();
  return sign && c == '-';
}

// The mantissa as written: its first 18 significant digits, and how the
// point and the digits past those 18 move the power of ten.
struct Mantissa {
  std::uint64_t digits = 0;  // the significant digits kept, as a whole number
  int kept = 0;              // how many: 0 to 18
  std::int64_t after_point = 0;           // kept digits after the point, and the zeros before them
  std::int64_t dropped_before_point = 0;  // digits before the point past the first 18
  bool point = false;
};

// Until 18 significant digits are kept, every digit after the point lowers
// the power of ten by one (leading zeros after the point included); after
// that, digits before the point raise it and digits after it are dropped.
// Leading zeros before the point change nothing. The counters cannot
// overflow: one step per byte of the line. `has_digit` is set when the
// mantissa holds a digit.
Mantissa lex_mantissa(DecimalReader& reader, bool& has_digit) {
  // Counted in locals and handed over at the end: the loop runs faster so
  // than on the members of a record.
  std::uint64_t digits = 0;
  int kept = 0;
  std::int64_t after_point = 0;
  std::int64_t dropped_before_point = 0;
  bool point = false;
  for (;;) {
    const int c = reader.peek();
    if (is_decimal_digit(c)) {
      has_digit = true;
      if (kept + 8 <= significant_digits) {
        // Eight digits at once where they are; the leading zeros among them
        // are no significant digits.
        if (const std::optional<std::uint64_t> eight = reader.take_eight_digits()) {
          kept = digits != 0 ? kept + 8 : (*eight != 0 ? decimal_length(*eight) : 0);
          digits = digits * 100'000'000 + *eight;
          if (point) after_point += 8;
          continue;
        }
      }
      if (kept < significant_digits) {
        digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
        if (digits != 0) ++kept;
        if (point) ++after_point;
        reader.take();
      } else {
        // Past the 18th significant digit the digits are only counted, a
        // run of them at once.
        const auto run = static_cast<std::int64_t>(reader.take_digits());
        if (!point) dropped_before_point += run;
      }
    } else if (c == '.' && !point) {
      point = true;
      reader.take();
    } else {
      // A second point ends the mantissa; it is taken only when no digit
      // has come yet, so ".." is an empty number.
      if (c == '.' && !has_digit) reader.take();
      break;
    }
  }
  return {digits, kept, after_point, dropped_before_point, point};
}

struct Exponent {
  bool written = false;
  int value = 0;  // limited to -exponent_cap..exponent_cap
};

// The exponent: "E" or "D" in either case, an optional sign, and any number
// of digits.
Exponent lex_exponent(DecimalReader& reader) {
  Exponent exponent;
  const int letter = upper_case(reader.peek());
  if (letter == 'E' || letter == 'D') {
    exponent.written = true;
    reader.take();
    const bool negative = lex_sign(reader);
    int c = 0;
    while (is_decimal_digit(c = reader.peek())) {
      exponent.value = std::min(exponent.value * 10 + (c - '0'), exponent_cap);
      reader.take();
    }
    if (negative) exponent.value = -exponent.value;
  }
  return exponent;
}

// M: the kept digits of a mantissa with a nonzero digit, filled up with
// zeros to 18 digits.
std::uint64_t filled_digits(const Mantissa& m) {
  return m.digits * powers_of_ten[significant_digits - m.kept];
}

// q, the power of ten of M: what the point, the dropped digits, the filling
// and the exponent make of it, limited to lowest_decimal_exponent..
// highest_decimal_exponent, beyond which every M gives zero or too large.
int decimal_exponent(const Mantissa& m, int exponent) {
  const std::int64_t power =
      m.dropped_before_point - m.after_point - (significant_digits - m.kept) + exponent;
  return static_cast<int>(
      std::clamp<std::int64_t>(power, lowest_decimal_exponent, highest_decimal_exponent));
}

// The power of ten of the kept digits as a whole number: q before the
// filling and the limits.
std::int64_t written_power(const Mantissa& m, int exponent) {
  return m.dropped_before_point - m.after_point + exponent;
}

// A lexed text, with its kept digits as a whole number beside M.
struct LexedDecimal {
  DecimalText text;
  std::uint64_t written = 0;  // the kept significant digits, N; 0 without a nonzero digit
  std::int64_t power = 0;     // the number written is N * 10^power
};

// An optional type suffix: the suffix, or '\0'.
char lex_suffix(DecimalReader& reader) {
  const int c = reader.peek();
  char suffix = '\0';
  if (is_suffix(c)) {
    suffix = static_cast<char>(c);
    reader.take();
  }
  return suffix;
}

// Whether a number written as a whole number lies in low..high. With n
// significant digits (n <= 18), its digits are M = N * 10^(18 - n) and its
// exponent n - 18, so N is M cut by as many places; from 18 digits on the
// exponent is 0 or more and the number is 10^17 or more, outside every
// range checked here.
bool whole_number_within(const DecimalText& text, std::int64_t low, std::int64_t high) {
  assert(text.whole);
  std::int64_t value = 0;
  if (text.digits != 0) {
    if (text.exponent >= 0) return false;
    assert(text.exponent >= 1 - significant_digits);
    const auto magnitude = static_cast<std::int64_t>(text.digits / powers_of_ten[-text.exponent]);
    value = text.negative ? -magnitude : magnitude;
  }
  return value >= low && value <= high;
}

// Error 13 unless the number fits the type that its suffix names.
bool decimal_suffix_fits(const DecimalText& text) {
  switch (text.suffix) {
    case '%':
      return text.whole && whole_number_within(text, short_min, short_max);
    case '&':
      return text.whole && whole_number_within(text, long_min, long_max);
    default:
      return true;
  }
}

// Rounds the double to Single: to nearest, ties to even, keeping subnormals
// and the sign of a zero; error 6 when the magnitude rounds beyond the
// largest finite Single, which takes in a double infinity.
ParseResult finish(double value, std::size_t end) {
  if (std::fabs(value) >= single_overflow_limit) return {0.0f, error_overflow, end};
  return {static_cast<float>(value), 0, end};
}

// From M * 10^22 on, M being 10^17 or more, the value is 10^39 or more:
// beyond the largest Single, whatever its double.
constexpr int single_overflow_power = 22;
static_assert(significant_digits - 1 + single_overflow_power == 39 && 1e39 > single_overflow_limit);

LexedDecimal lex(std::string_view line, std::size_t position);

// The powers of ten that a double holds exactly.
constexpr double exact_double_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Whether the quotient N / 10^k of a nonzero N, rounded once to a double,
// rounds to the Single that M * 10^q in the extended format gives: for N
// below 2^52 and k up to 11, where the compiler rounds each double
// operation once. Both doubles lie within 2^-53 of x = N / 10^k, the
// extended one within 2^-53 + 2^-62 (four roundings to 64 bits, then one
// to 53), relatively. The boundary between two Singles, m = odd * 2^j with
// odd below 2^25, is either x itself, a double that both give exactly, or
// relatively farther from x than both: if m * 10^k is a whole number, by
// 1 / N > 2^-52 at least; if not, N * 2^t and odd * 5^k (t = -j - k > 0)
// differ by 1 at least, and 2^t < 2^25 * 5^k / N, so by 2^-25 * 5^-11 >
// 2^-51 at least. No boundary lies between the two doubles.
constexpr std::uint64_t quotient_digits_limit = std::uint64_t{1} << 52;
constexpr int quotient_power_limit = 11;
constexpr bool double_rounds_once = FLT_EVAL_METHOD == 0;

constexpr bool quotient_rounds_alike(std::uint64_t digits, std::int64_t power) {
  return double_rounds_once && digits < quotient_digits_limit && power <= quotient_power_limit;
}

double quotient(std::uint64_t digits, std::int64_t power) {
  return static_cast<double>(static_cast<std::int64_t>(digits)) /
         exact_double_powers[static_cast<std::size_t>(power)];
}

// N * 10^p, for p from 1 to 22, is a double exactly when N * 5^p is below
// 2^53: then the product of the two doubles N and 10^p is that double, and
// so is the extended way's, whose error (below 2^-62 relatively) is less
// than half the step between two doubles.
constexpr int exact_product_power_limit = 22;
constexpr std::array<std::uint64_t, exact_product_power_limit + 1> exact_product_digits_limits = [] {
  std::array<std::uint64_t, exact_product_power_limit + 1> limits{};
  std::uint64_t five_to_the_power = 1;
  for (std::size_t power = 0; power < limits.size(); ++power, five_to_the_power *= 5) {
    limits[power] = ((std::uint64_t{1} << 53) - 1) / five_to_the_power;
  }
  return limits;
}();

// The Single of a lexed text with a nonzero N by one operation on doubles,
// where that gives the extended way's Single: N * 10^p exact, or the
// quotient N / 10^-p of quotient_rounds_alike.
std::optional<ParseResult> written_value(const LexedDecimal& lexed) {
  const std::int64_t power = lexed.power;
  double magnitude = 0;
  if (power > 0) {
    if (!double_rounds_once || power > exact_product_power_limit ||
        lexed.written > exact_product_digits_limits[static_cast<std::size_t>(power)]) {
      return std::nullopt;
    }
    magnitude = static_cast<double>(static_cast<std::int64_t>(lexed.written)) *
                exact_double_powers[static_cast<std::size_t>(power)];
  } else {
    if (!quotient_rounds_alike(lexed.written, -power)) return std::nullopt;
    magnitude = quotient(lexed.written, -power);
  }
  return finish(lexed.text.negative ? -magnitude : magnitude, lexed.text.end);
}

// `shortcuts`: whether the one operation on doubles may give the value.
ParseResult parse_decimal(std::string_view line, std::size_t position, bool shortcuts) {
  const LexedDecimal lexed = lex(line, position);
  const DecimalText& text = lexed.text;
  // The suffix is checked before the size, so 1E400% is a type mismatch.
  if (!decimal_suffix_fits(text)) return {0.0f, error_type_mismatch, text.end};
  if (text.digits == 0) return {0.0f, 0, text.end};
  if (text.exponent >= single_overflow_power) return {0.0f, error_overflow, text.end};
  if (shortcuts) {
    if (const std::optional<ParseResult> value = written_value(lexed)) return *value;
  }
  return finish(decimal_value(text), text.end);
}

// The radix form: "&", then "H" (base 16), "O" or nothing (base 8), an
// optional sign and the digits. `position` is at the "&". No blank is
// passed over.
ParseResult parse_radix(std::string_view line, std::size_t position) {
  std::size_t p = position + 1;
  auto byte_at = [&](std::size_t i) {
    return i < line.size() ? upper_case(static_cast<unsigned char>(line[i])) : end_of_line;
  };

  int base = 8;
  if (byte_at(p) == 'H') {
    base = 16;
    ++p;
  } else if (byte_at(p) == 'O') {
    ++p;
  }
  bool negative = false;
  if (byte_at(p) == '+' || byte_at(p) == '-') {
    negative = byte_at(p) == '-';
    ++p;
  }
  // The digits as an unsigned number. Digits beyond 32 bits are all taken;
  // the number then counts as not whole and keeps its lowest 32 bits.
  std::uint64_t digits = 0;
  bool wider_than_32_bits = false;
  int digit = radix_digit(byte_at(p), base);
  while (digit >= 0) {
    digits = digits * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    wider_than_32_bits |= digits > 0xFFFFFFFF;
    digits &= 0xFFFFFFFF;
    digit = radix_digit(byte_at(++p), base);
  }
  const auto unsigned_digits = static_cast<std::uint32_t>(digits);
  const std::uint32_t pattern = negative ? 0u - unsigned_digits : unsigned_digits;
  const int next = byte_at(p);

  // Without a "&" after it, a pattern of 16 bits is a signed 16-bit number
  // (&HFFFF is -1); otherwise the pattern is a signed 32-bit number.
  std::int64_t value = 0;
  if (next != '&' && (pattern & 0xFFFF0000) == 0) {
    value = static_cast<std::int16_t>(static_cast<std::uint16_t>(pattern));
  } else {
    value = static_cast<std::int32_t>(pattern);
  }

  if (is_suffix(next)) {
    ++p;
    bool fits = true;
    if (next == '%') {
      fits = !wider_than_32_bits && value >= short_min && value <= short_max;
    } else if (next == '&') {
      const std::int64_t signed_digits =
          negative ? -static_cast<std::int64_t>(unsigned_digits) : static_cast<std::int64_t>(unsigned_digits);
      fits = !wider_than_32_bits && signed_digits >= long_min && signed_digits <= long_max;
    }
    if (!fits) return {0.0f, error_type_mismatch, p};
  }
  // Every 32-bit integer is exact as a double.
  return finish(static_cast<double>(value), p);
}

// Where the number starts: past the blanks from `position` on. A byte
// above the blank, nearly always the first, is passed by one comparison.
std::size_t number_start(std::string_view line, std::size_t position) {
  std::size_t p = std::min(position, line.size());
  while (p < line.size() && static_cast<unsigned char>(line[p]) <= ' ' && is_blank(line[p])) ++p;
  return p;
}

// How many decimal digits a nonzero number below 10^18 has. Its count of
// bits times 1233 / 4096, just below log10(2), is that or one less.
int decimal_length(std::uint64_t n) {
  assert(n != 0 && n < powers_of_ten[18]);
  const int guess = (64 - std::countl_zero(n)) * 1233 >> 12;
  return guess + (n >= powers_of_ten[guess] ? 1 : 0);
}

// Scaling down by 10^0 to 10^7 and by 10^0, 10^8, ... 10^32: the entries
// of powers_down, after 1. A product with 1 is exact, so multiplying by it
// for an octal digit 0 gives the bits of skipping that digit.
constexpr Extended extended_one = {std::uint64_t{1} << 63, extended_bias};
constexpr Extended down_by_units[8] = {extended_one,   powers_down[0], powers_down[1], powers_down[2],
                                       powers_down[3], powers_down[4], powers_down[5], powers_down[6]};
constexpr Extended down_by_eights[5] = {extended_one, powers_down[7], powers_down[8], powers_down[9],
                                        powers_down[10]};

// The Single for the short plain form: M and q as the general way makes
// them, and the same products. With at most 16 digits none is dropped,
// and M = digits * 10^(18 - s) for s significant digits; q = s - 18 -
// after_point lies in -32..-2, so two places of octal digits, always
// multiplied (1 for a 0). The magnitude lies in 10^-15..10^16, in the
// normal range of both a double and a Single.
ParseResult short_decimal_value(const ShortDecimal& text, std::size_t end) {
  if (text.digits == 0) return {0.0f, 0, end};
  if (quotient_rounds_alike(text.digits, text.after_point)) {
    const auto magnitude = static_cast<float>(quotient(text.digits, text.after_point));
    return {text.negative ? -magnitude : magnitude, 0, end};
  }
  const int length = decimal_length(text.digits);
  const std::uint64_t digits = text.digits * powers_of_ten[significant_digits - length];
  const int power = significant_digits - length + text.after_point;  // -q
  assert(power >= 2 && power <= 32);
  Extended x = extended_from_integer(digits);
  x = multiply(x, down_by_units[power & 7]);
  x = multiply(x, down_by_eights[power >> 3]);
  const auto magnitude = static_cast<float>(round_to_double(x));
  return {text.negative ? -magnitude : magnitude, 0, end};
}

}  // namespace

namespace {

LexedDecimal lex(std::string_view line, std::size_t position) {
  DecimalReader reader(line, position);
  LexedDecimal lexed;
  DecimalText& text = lexed.text;
  text.negative = lex_sign(reader);
  const Mantissa mantissa = lex_mantissa(reader, text.has_digit);
  const Exponent exponent = lex_exponent(reader);
  text.whole = text.has_digit && !mantissa.point && !exponent.written;
  if (mantissa.digits != 0) {
    text.digits = filled_digits(mantissa);
    text.exponent = decimal_exponent(mantissa, exponent.value);
    lexed.written = mantissa.digits;
    lexed.power = written_power(mantissa, exponent.value);
  }
  text.suffix = lex_suffix(reader);
  text.end = reader.position();
  return lexed;
}

}  // namespace

DecimalText lex_decimal(std::string_view line, std::size_t position) { return lex(line, position).text; }

double decimal_value(const DecimalText& text) {
  if (text.digits == 0) return 0.0;
  Extended x = extended_from_integer(text.digits);
  if (text.exponent > 0) {
    x = scale_by_power_of_ten(x, text.exponent, false);
  } else if (text.exponent < 0) {
    x = scale_by_power_of_ten(x, -text.exponent, true);
  }
  const double magnitude = not_less(x, double_overflow_limit)
                               ? std::numeric_limits<double>::infinity()
                               : round_to_double(x);
  return text.negative ? -magnitude : magnitude;
}

double round_to_double(Extended x) {
  assert(x.significand >> 63);
  assert(!not_less(x, double_overflow_limit));
  // x lies in [2^e, 2^(e+1)). A normal double keeps 53 of the 64 bits; each
  // binade below the normal range keeps one bit fewer.
  const int e = x.exponent - extended_bias;
  int dropped = 63 - double_fraction_bits;
  if (e < double_lowest_normal_exponent) dropped += double_lowest_normal_exponent - e;
  if (dropped > 64) return 0.0;  // below half the smallest subnormal

  const std::uint64_t m = x.significand;
  std::uint64_t kept = dropped == 64 ? 0 : m >> dropped;
  const std::uint64_t rest = dropped == 64 ? m : m & ((std::uint64_t{1} << dropped) - 1);
  const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
  // Up above half, and at half to an even kept: as good as random, so
  // without a branch.
  kept += rest > half - (kept & 1) ? 1 : 0;

  std::uint64_t bits = 0;
  if (e < double_lowest_normal_exponent) {
    // kept counts units of 2^-1074, which is the subnormal encoding; a carry
    // to 2^52 gives the encoding of the smallest normal.
    bits = kept;
  } else {
    // kept holds the leading bit at 2^52, which adds one to the exponent
    // field; a carry to 2^53 moves on into the next binade the same way.
    bits = (static_cast<std::uint64_t>(e - double_lowest_normal_exponent) << double_fraction_bits) + kept;
  }
  assert((bits & double_sign_bit) == 0);
  return std::bit_cast<double>(bits);
}

ParseResult parse_single(std::string_view line, std::size_t position) {
  const std::size_t p = number_start(line, position);
  if (p < line.size() && line[p] == '&') return parse_radix(line, p);
  if (ShortDecimal text; read_short_decimal(line, p, text)) return short_decimal_value(text, line.size());
  return parse_decimal(line, p, true);
}

ParseResult parse_single_general(std::string_view line, std::size_t position) {
  const std::size_t p = number_start(line, position);
  if (p < line.size() && line[p] == '&') return parse_radix(line, p);
  return parse_decimal(line, p, false);
}

}  // namespace quilby

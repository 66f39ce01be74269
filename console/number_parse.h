// Reading a typed number into a Single. The text is lexed into a plain
// record first (lex_decimal, or the radix form after "&"), then converted:
// the decimal digits are scaled in the extended format, rounded to a double
// and then to a Single; where one multiplication or division of doubles
// gives that Single too (few digits, a small power of ten), by that.
// Errors are returned as values; nothing allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/extended.h"
#include "errors/errors.h"

namespace quilby {

// Two words, which a call returns in registers: the value and the error
// in the first, the position in the second.
struct ParseResult {
  float value = 0.0f;
  int error = 0;             // 0, error_overflow or error_type_mismatch
  std::size_t position = 0;  // just after the number and its type suffix

  friend bool operator==(const ParseResult&, const ParseResult&) = default;
};

// Reads one number of the typed line from `position` on: blanks first, then
// the radix form when the next byte is "&", else the decimal form, then an
// optional type suffix ("!", "#", "%" or "&"). Never reads past the end of
// the line. On an error, `value` is 0 and `position` still lies after the
// number and its suffix. The caller decides about what follows.
ParseResult parse_single(std::string_view line, std::size_t position);

// parse_single without its shortcuts, the plain form of at most 16 digits
// and a point (console/short_decimal.h) and the value by one operation on
// doubles where that rounds alike: every text lexed byte by byte and scaled
// in the extended format. The two answer alike for every text.
ParseResult parse_single_general(std::string_view line, std::size_t position);

// The decimal form as lexed, before any arithmetic.
inline constexpr int significant_digits = 18;
inline constexpr int lowest_decimal_exponent = -346;  // below: zero for a double
inline constexpr int highest_decimal_exponent = 314;  // above: too large

struct DecimalText {
  bool negative = false;
  // M: the first 18 significant digits as a whole number, filled up with
  // zeros to 18 digits; 0 when the mantissa holds no nonzero digit.
  std::uint64_t digits = 0;
  // q: the number written is digits * 10^exponent, limited to
  // lowest_decimal_exponent..highest_decimal_exponent. 0 when digits is 0.
  int exponent = 0;
  bool whole = false;      // a sign and digits only: no point, no exponent
  bool has_digit = false;  // the mantissa held at least one digit
  char suffix = '\0';      // '!', '#', '%', '&', or '\0' for none
  std::size_t end = 0;     // just after the number and its suffix

  friend bool operator==(const DecimalText&, const DecimalText&) = default;
};

// Lexes the decimal form from `position` on. Blanks (space, tab, line feed)
// and carriage returns are passed over anywhere inside it, so `end` lies
// past those that follow the number.
DecimalText lex_decimal(std::string_view line, std::size_t position);

// The double for a lexed decimal text: M scaled by 10^q in the extended
// format, then rounded to a double with its sign; an infinity when the
// scaled magnitude reaches double_overflow_limit. A text without a nonzero
// digit gives +0 whatever its sign.
double decimal_value(const DecimalText& text);

// The largest finite double plus half a unit in its last place,
// (2 - 2^-53) * 2^1023: from here on a magnitude rounds to infinity.
inline constexpr Extended double_overflow_limit = {0xFFFFFFFFFFFFFC00, extended_bias + 1023};

// A normalised nonzero extended magnitude below double_overflow_limit,
// rounded to the nearest double, ties to even: 53 significand bits in the
// normal range, fewer in the subnormal range, zero below it.
double round_to_double(Extended x);

}  // namespace quilby

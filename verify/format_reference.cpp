#include "verify/format_reference.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

namespace quilby::reference {

namespace {

constexpr std::uint32_t sign_bit = 0x8000'0000;
constexpr std::uint32_t exponent_field = 0x7F80'0000;
constexpr std::uint32_t fraction_field = 0x007F'FFFF;
constexpr std::uint32_t indefinite_nan = 0xFFC0'0000;

constexpr int kept_digits = 7;

// A Single is m * 2^b with m < 2^24. For b < 0 its exact decimal digits are
// those of m * 5^-b, at most log10(2^24 * 5^149) < 112 of them; for b >= 0
// it is a whole number below 2^128, of 39 digits at most. So 113
// significant digits (a precision of 112) always show the exact value.
constexpr int exact_precision = 112;

}  // namespace

namespace {

// The exact value in scientific notation, "d.ddd...e+XX", in `text`; the
// point of 0.dddd * 10^point in `point`.
std::string_view exact_scientific(std::uint32_t bits, std::array<char, exact_precision + 16>& text,
                                  int& point) {
  const auto magnitude = static_cast<double>(std::bit_cast<float>(bits & ~sign_bit));
  assert(magnitude > 0 && std::isfinite(magnitude));
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                                          std::chars_format::scientific, exact_precision);
  assert(error == std::errc{});
  const std::string_view shown(text.data(), static_cast<std::size_t>(end - text.data()));
  const std::size_t e = shown.rfind('e');
  assert(shown[1] == '.' && e == exact_precision + 2);
  // The last digit shown lies past every digit of the exact value.
  if (shown[e - 1] != '0') std::abort();
  int exponent = 0;
  const char* exponent_text = shown.data() + e + 1;
  if (*exponent_text == '+') ++exponent_text;
  std::from_chars(exponent_text, end, exponent);
  point = exponent + 1;  // d.ddd * 10^e = 0.dddd * 10^(e+1)
  return shown.substr(0, e);
}

}  // namespace

ExactDecimal exact_decimal(std::uint32_t bits) {
  std::array<char, exact_precision + 16> text;
  ExactDecimal exact;
  const std::string_view shown = exact_scientific(bits, text, exact.point);
  exact.digits[0] = shown[0];
  std::memcpy(exact.digits.data() + 1, shown.data() + 2, shown.size() - 2);
  exact.count = static_cast<int>(shown.size() - 1);
  while (exact.count > 1 && exact.digits[static_cast<std::size_t>(exact.count - 1)] == '0') {
    --exact.count;
  }
  return exact;
}

std::string format_single_text(std::uint32_t bits) {
  const char sign = (bits & sign_bit) != 0 ? '-' : ' ';
  if ((bits & exponent_field) == exponent_field) {
    if ((bits & fraction_field) == 0) return std::string(1, sign) + "1.#INF";
    if (bits == indefinite_nan) return "-1.#IND";
    return std::string(1, sign) + "1.#NAN";
  }
  if ((bits & ~sign_bit) == 0) return " 0";

  std::array<char, exact_precision + 16> shown_text;
  int point = 0;
  const std::string_view shown = exact_scientific(bits, shown_text, point);
  // At most 8 digits matter: 7 kept and the one that rounds them; the
  // trailing zeros among them are dropped.
  std::string digits(1, shown[0]);
  digits.append(shown.substr(2, 7));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (digits.size() > kept_digits) {
    // The remainder after the 7th digit is at least half a unit exactly when
    // the 8th digit is 5 or more: an exact half rounds away from zero.
    const bool up = digits[kept_digits] >= '5';
    digits.resize(kept_digits);
    if (up) {
      int i = kept_digits - 1;
      while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') {
        digits[static_cast<std::size_t>(i)] = '0';
        --i;
      }
      if (i < 0) {
        digits.resize(1);
        digits[0] = '1';
        ++point;
      } else {
        ++digits[static_cast<std::size_t>(i)];
      }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  }

  const int n = static_cast<int>(digits.size());
  const int p = point;
  std::string text(1, sign);
  if (p <= kept_digits && n - p <= kept_digits) {
    if (p <= 0) {
      text += '.';
      text.append(static_cast<std::size_t>(-p), '0');
      text += digits;
    } else if (p >= n) {
      text += digits;
      text.append(static_cast<std::size_t>(p - n), '0');
    } else {
      text += digits.substr(0, static_cast<std::size_t>(p));
      text += '.';
      text += digits.substr(static_cast<std::size_t>(p));
    }
    return text;
  }
  text += digits[0];
  if (n > 1) {
    text += '.';
    text += digits.substr(1);
  }
  const int exponent = p - 1;
  text += 'E';
  text += exponent < 0 ? '-' : '+';
  const int e = std::abs(exponent);
  text += static_cast<char>('0' + e / 10);
  text += static_cast<char>('0' + e % 10);
  return text;
}

}  // namespace quilby::reference

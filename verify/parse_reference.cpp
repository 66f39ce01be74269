#include "verify/parse_reference.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace quilby::reference {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the reference needs the x87 extended format as long double");

namespace {

// The powers of ten, one per octal digit 1..7 of each place of the decimal
// exponent: weight 1, weight 8, weight 64 (only 1..5 used there). The
// compiler rounds each decimal literal to the nearest long double.
constexpr long double powers_up[3][7] = {
    {1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L},
    {1e8L, 1e16L, 1e24L, 1e32L, 1e40L, 1e48L, 1e56L},
    {1e64L, 1e128L, 1e192L, 1e256L, 1e320L, 1e384L, 1e448L},
};
constexpr long double powers_down[3][7] = {
    {1e-1L, 1e-2L, 1e-3L, 1e-4L, 1e-5L, 1e-6L, 1e-7L},
    {1e-8L, 1e-16L, 1e-24L, 1e-32L, 1e-40L, 1e-48L, 1e-56L},
    {1e-64L, 1e-128L, 1e-192L, 1e-256L, 1e-320L, 1e-384L, 1e-448L},
};

// (2 - 2^-53) * 2^1023: the largest double plus half a unit in its last
// place, where a value starts to round to infinity as a double.
const long double double_rounds_to_infinity = std::ldexp(2.0L - std::ldexp(1.0L, -53), 1023);
// (2 - 2^-24) * 2^127, the same for a Single, as a double.
const double single_rounds_to_infinity = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);

constexpr int max_kept_digits = 18;
constexpr long long exponent_ceiling = 32767;
constexpr long long lowest_power = -346;
constexpr long long highest_power = 314;

bool blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool ignored_in_number(unsigned char c) { return blank(c) || c == '\r'; }
bool digit(int c) { return c >= '0' && c <= '9'; }
int upper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
bool suffix(int c) { return c == '!' || c == '#' || c == '%' || c == '&'; }

// The decimal form, read with blanks and CR ignored wherever they stand.
ParsedSingle decimal_form(std::string_view line, std::size_t p) {
  const auto next = [&]() -> int {
    while (p < line.size() && ignored_in_number(static_cast<unsigned char>(line[p]))) ++p;
    return p < line.size() ? static_cast<unsigned char>(line[p]) : -1;
  };

  bool negative = false;
  int c = next();
  if (c == '+' || c == '-') {
    negative = c == '-';
    ++p;
  }

  // The significant digits (from the first nonzero one), the first 18 of
  // them kept; how many stand before the point; and the zeros between the
  // point and the first significant digit.
  char kept[max_kept_digits];
  int kept_count = 0;
  long long significant = 0;
  long long significant_before_point = 0;
  long long zeros_after_point = 0;
  bool any_digit = false;
  bool point = false;
  for (;;) {
    c = next();
    if (digit(c)) {
      any_digit = true;
      if (significant == 0 && c == '0') {
        if (point) ++zeros_after_point;
      } else {
        if (kept_count < max_kept_digits) kept[kept_count++] = static_cast<char>(c);
        ++significant;
        if (!point) ++significant_before_point;
      }
      ++p;
    } else if (c == '.' && !point) {
      point = true;
      ++p;
    } else {
      if (c == '.' && !any_digit) ++p;  // ".." is an empty number
      break;
    }
  }

  bool exponent_written = false;
  long long exponent = 0;
  c = next();
  if (upper(c) == 'E' || upper(c) == 'D') {
    exponent_written = true;
    ++p;
    bool exponent_negative = false;
    c = next();
    if (c == '+' || c == '-') {
      exponent_negative = c == '-';
      ++p;
    }
    while (digit(c = next())) {
      exponent = std::min(exponent * 10 + (c - '0'), exponent_ceiling);
      ++p;
    }
    if (exponent_negative) exponent = -exponent;
  }

  int type_suffix = 0;
  c = next();
  if (suffix(c)) {
    type_suffix = c;
    ++p;
  }
  const std::size_t end = p;

  // The "%" and "&" suffixes want a whole number of their range, written
  // as a sign and digits only.
  if (type_suffix == '%' || type_suffix == '&') {
    bool fits = any_digit && !point && !exponent_written;
    if (fits) {
      const long long low = type_suffix == '%' ? -32768 : -2147483648LL;
      const long long high = type_suffix == '%' ? 32767 : 2147483647LL;
      if (significant > 10) {
        fits = false;
      } else {
        long long value = 0;
        for (int i = 0; i < kept_count; ++i) value = value * 10 + (kept[i] - '0');
        if (negative) value = -value;
        fits = value >= low && value <= high;
      }
    }
    if (!fits) return {0, end, 13};
  }

  if (significant == 0) return {0, end, 0};  // +0, whatever the sign

  // value = 0.S * 10^(e10 + exponent) = M * 10^q with M of 18 digits.
  std::uint64_t m = 0;
  for (int i = 0; i < max_kept_digits; ++i) m = m * 10 + static_cast<std::uint64_t>(i < kept_count ? kept[i] - '0' : 0);
  const long long e10 = significant_before_point > 0 ? significant_before_point : -zeros_after_point;
  const long long q = std::clamp(e10 + exponent - max_kept_digits, lowest_power, highest_power);

  long double x = static_cast<long double>(m);  // exact: M < 2^63
  const bool downward = q < 0;
  long long rest = downward ? -q : q;
  for (int place = 0; place < 3; ++place, rest /= 8) {
    const long long octal = rest % 8;
    if (octal != 0) x *= (downward ? powers_down : powers_up)[place][octal - 1];
  }
  if (x >= double_rounds_to_infinity) return {0, end, 6};
  double d = static_cast<double>(x);
  if (negative) d = -d;
  if (std::fabs(d) >= single_rounds_to_infinity) return {0, end, 6};
  return {std::bit_cast<std::uint32_t>(static_cast<float>(d)), end, 0};
}

int radix_digit_value(int c, int base) {
  c = upper(c);
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v < base ? v : -1;
}

// The radix form: p is at the "&"; no blank is passed over.
ParsedSingle radix_form(std::string_view line, std::size_t p) {
  const auto at = [&](std::size_t i) -> int {
    return i < line.size() ? static_cast<unsigned char>(line[i]) : -1;
  };
  ++p;
  int base = 8;
  if (upper(at(p)) == 'H') {
    base = 16;
    ++p;
  } else if (upper(at(p)) == 'O') {
    ++p;
  }
  bool negative = false;
  if (at(p) == '+' || at(p) == '-') {
    negative = at(p) == '-';
    ++p;
  }
  // This program takes every digit and keeps the number modulo 2^32; one of
  // 2^32 or more is not whole.
  std::uint64_t number = 0;
  bool too_wide = false;
  for (int v; (v = radix_digit_value(at(p), base)) >= 0; ++p) {
    number = number * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(v);
    if (number >= (std::uint64_t{1} << 32)) {
      too_wide = true;
      number &= 0xFFFF'FFFF;
    }
  }
  const auto pattern = static_cast<std::uint32_t>(negative ? (std::uint64_t{1} << 32) - number : number);
  const int after = at(p);
  long long value = 0;
  if (after != '&' && (pattern >> 16) == 0) {
    value = pattern >= 0x8000 ? static_cast<long long>(pattern) - 0x10000 : pattern;
  } else {
    value = pattern >= 0x8000'0000u ? static_cast<long long>(pattern) - 0x1'0000'0000LL : pattern;
  }
  if (suffix(after)) {
    ++p;
    if (after == '%' && (too_wide || value < -32768 || value > 32767)) return {0, p, 13};
    if (after == '&') {
      const long long signed_number =
          negative ? -static_cast<long long>(number) : static_cast<long long>(number);
      if (too_wide || signed_number < -2147483648LL || signed_number > 2147483647LL) return {0, p, 13};
    }
  }
  return {std::bit_cast<std::uint32_t>(static_cast<float>(static_cast<double>(value))), p, 0};
}

}  // namespace

void use_extended_precision() {
  std::uint16_t control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  // Precision control 11 (64-bit significand), rounding control 00 (nearest).
  control = static_cast<std::uint16_t>((control & ~0x0F00u) | 0x0300u);
  __asm__ volatile("fldcw %0" : : "m"(control));
}

ParsedSingle parse_single_value(std::string_view line, std::size_t position) {
  std::size_t p = std::min(position, line.size());
  while (p < line.size() && blank(static_cast<unsigned char>(line[p]))) ++p;
  if (p < line.size() && line[p] == '&') return radix_form(line, p);
  return decimal_form(line, p);
}

ExtendedBits table_entry(int place, int digit_value, bool downward) {
  const long double entry = (downward ? powers_down : powers_up)[place][digit_value - 1];
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &entry, sizeof bytes);
  ExtendedBits bits;
  std::memcpy(&bits.significand, bytes, 8);
  std::uint16_t sign_and_exponent = 0;
  std::memcpy(&sign_and_exponent, bytes + 8, 2);
  bits.biased_exponent = sign_and_exponent & 0x7FFF;
  return bits;
}

}  // namespace quilby::reference

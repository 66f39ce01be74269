/*
 * Generates pseudo-random number texts, well formed and malformed, crowded around the values where
 * reading a number is hardest to get right. random_text picks a shape (raw bytes, a radix form or
 * one of three kinds of decimal), then may add a suffix, a tail and a start position. The decimal
 * kinds first choose digits and a decimal point position for 0.digits * 10^point; place_point
 * writes the mantissa and returns the exponent that append_exponent must then write to keep that
 * value. All helpers append to the same string and draw from the same Random, so adding or
 * reordering a draw changes the texts that follow for a given seed.
 */
#include "verify/random_texts.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace quilby::reference {

// The mixing steps are invertible and the four seeds differ, so the four words differ too. At most
// one can be zero, which keeps the state off all zeros, where next() would stay for good.
Random::Random(std::uint64_t seed) {
  // splitmix64 fills the state.
  for (auto& word : s_) {
    seed += 0x9E37'79B9'7F4A'7C15;
    std::uint64_t z = seed;
    z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9;
    z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EB;
    word = z ^ (z >> 31);
  }
}

// One step of xoshiro256**. The result and t both come from the old s_[1], so they must be taken
// before the xors change it.
std::uint64_t Random::next() {
  const std::uint64_t result = std::rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = std::rotl(s_[3], 45);
  return result;
}

namespace {

// The reference points into items, so a temporary array, as in append_exponent, must be used up
// within the same full expression.
template <class T, std::size_t N>
const T& pick(Random& random, const std::array<T, N>& items) {
  return items[random.below(static_cast<std::uint32_t>(N))];
}

// CR is not like the others ahead of a radix form: parse_single_value does not skip it, so "\r&H1"
// goes to decimal_form, where the "&" is a suffix without digits and gives error 13.
constexpr std::array<char, 4> blank_bytes = {' ', '\t', '\n', '\r'};

// Digit strings where the result is decided: the thresholds of rounding to
// infinity (Single and double), the largest and smallest values, half the
// smallest subnormals, and ranges of the integer suffixes.
struct Landmark {
  std::string_view digits;  // significant digits of 0.d1d2... * 10^point
  int point;
};
constexpr std::array<Landmark, 16> landmarks = {{
    {"340282356779733661637539395458142568448", 39},  // Single overflow threshold
    {"34028234663852885981170418348451692544", 39},   // largest Single
    {"179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497792", 309},  // double overflow threshold
    {"17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863276687817154045895351438246423432132688946418276846754670353751698604991057655128207624549009038932894407586850845513394230458323690322294816580855933212334827479782620414472316873817718091929988125040402618412485836", 309},  // largest double
    {"49406564584124654417656879286822137236505980", -323},  // smallest double
    {"24703282292062327208828439643411068618252990", -323},  // half of it
    {"22250738585072013830902327173324040642192159", -307},  // smallest normal double
    {"1401298464324817070923729583289916131280", -44},  // smallest Single
    {"7006492321624085354618647916449580656401", -45},  // half of it
    {"11754943508222875079687365372222456778186655567720875215087517062784172594547271728515625", -37},  // smallest normal Single
    {"32767", 5},
    {"32768", 5},
    {"2147483647", 10},
    {"2147483648", 10},
    {"16777217", 8},
    {"99999995", 8},
}};

// Decimal exponents (of 0.ddd) near the limits.
constexpr std::array<int, 24> edge_points = {39, 38, 40, -37, -38, -44, -45, -46, 309, 308, 310,
                                             -307, -308, -322, -323, -324, -325, 315, 316, -345,
                                             -346, -347, 0, 1};

void append_digits(Random& random, std::string& s, int count) {
  for (int i = 0; i < count; ++i) s += static_cast<char>('0' + random.below(10));
}

void maybe_blank(Random& random, std::string& s, std::uint32_t percent) {
  if (random.chance(percent)) s += pick(random, blank_bytes);
}

// The mantissa "digits" with the point placed so that the value is
// 0.digits * 10^point once the exponent written is added; returns the
// exponent to write.
int place_point(Random& random, std::string& s, std::string_view digits, int point,
                std::uint32_t blank_percent) {
  // The point goes somewhere among the digits (or not at all); the exponent
  // makes up the difference.
  const int n = static_cast<int>(digits.size());
  // The point goes before digit number `where`, and n means after the last one. Digits "125" with
  // point 2 and where 1 give "1.25" and a returned exponent of 1: 1.25 * 10^1 = 0.125 * 10^2.
  const int where = random.chance(30) ? n : static_cast<int>(random.below(static_cast<std::uint32_t>(n + 1)));
  const int leading_zeros = random.chance(20) ? static_cast<int>(random.below(4)) : 0;
  s.append(static_cast<std::size_t>(leading_zeros), '0');
  for (int i = 0; i < n; ++i) {
    if (i == where) s += '.';
    s += digits[static_cast<std::size_t>(i)];
    maybe_blank(random, s, blank_percent);
  }
  // A trailing point leaves the value alone but still matters: the reader accepts "12%" and
  // rejects "12.%".
  const bool point_written = where < n || random.chance(30);
  if (where == n && point_written) s += '.';
  return point - where;
}

void append_exponent(Random& random, std::string& s, int exponent, bool force) {
  // Leaving out a zero exponent keeps the value. Writing it in the other cases tests the "%" and
  // "&" suffixes, which refuse any written exponent.
  if (!force && exponent == 0 && random.chance(50)) return;
  s += pick(random, std::array<char, 4>{'E', 'e', 'D', 'd'});
  maybe_blank(random, s, 5);
  if (exponent < 0) {
    s += '-';
  } else if (random.chance(30)) {
    s += '+';
  }
  maybe_blank(random, s, 5);
  const unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
  // The reader takes a bare "E" or "E-" as exponent 0, so the value still holds.
  if (magnitude == 0 && random.chance(30)) return;  // no digits at all
  if (random.chance(10)) s.append(random.below(3), '0');
  s += std::to_string(magnitude);
}

// A decimal number of random digits.
void random_decimal(Random& random, std::string& s) {
  const std::uint32_t blank_percent = random.chance(10) ? 15 : 0;
  // The reader keeps 18 significant digits, so longer strings also test the digits it drops. With
  // 0 digits the mantissa is at most a few zeros and a point.
  const int count = static_cast<int>(random.below(26));  // 0 to 25 digits
  std::string digits;
  append_digits(random, digits, count);
  if (count > 0 && random.chance(20)) digits[0] = '0';
  if (count > 2 && random.chance(15)) {  // runs of 9s and 0s carry and vanish
    const char fill = random.chance(50) ? '9' : '0';
    // The start lies in 1..count-1, so the first digit survives and at least the last one is
    // filled.
    for (int i = 1 + static_cast<int>(random.below(static_cast<std::uint32_t>(count - 1))); i < count; ++i) {
      digits[static_cast<std::size_t>(i)] = fill;
    }
  }
  // Here the exponent scales the digits read as a whole number; adding count below turns it into
  // the point of 0.digits.
  int exponent = 0;
  const std::uint32_t kind = random.below(10);
  if (kind < 4) {
    exponent = static_cast<int>(random.below(101)) - 50;
  } else if (kind < 8) {
    // Up to 2 either side of an edge. Taking off count makes the point passed below equal target:
    // target 40 with 5 digits gives exponent 35, and 5 + 35 = 40.
    const int target = edge_points[random.below(edge_points.size())] + static_cast<int>(random.below(5)) - 2;
    exponent = target - count;
  } else if (kind < 9) {
    exponent = static_cast<int>(random.below(70000)) - 35000;  // far beyond, and past 32767
  } else {
    exponent = 0;
  }
  const int written = place_point(random, s, digits, count + exponent, blank_percent);
  append_exponent(random, s, written, false);
}

// A landmark cut to 1..25 significant digits, the last one nudged.
void landmark_decimal(Random& random, std::string& s) {
  const Landmark& mark = landmarks[random.below(landmarks.size())];
  // A landmark shorter than this is used whole, since substr stops at its end.
  const int length = 1 + static_cast<int>(random.below(25));
  std::string digits(mark.digits.substr(0, static_cast<std::size_t>(length)));
  if (random.chance(40)) {
    char& last = digits.back();
    // The nudge never carries or borrows: a 9 going up or a 0 going down stays as it is. "32767"
    // can become "32768", just past the "%" range.
    const int delta = random.chance(50) ? 1 : -1;
    if ((delta > 0 && last < '9') || (delta < 0 && last > '0')) last = static_cast<char>(last + delta);
  }
  // More digits only refine the value, because the point counts from the front: "16777217" with
  // point 8 and an added "5" is 16777217.5.
  if (random.chance(30)) append_digits(random, digits, static_cast<int>(random.below(6)));
  const int written = place_point(random, s, digits, mark.point, 0);
  append_exponent(random, s, written, false);
}

// Near a value where rounding to double or to Single has a tie: the midpoint
// of two neighbouring doubles or Singles, to 17..25 digits.
void midpoint_decimal(Random& random, std::string& s) {
  // A midpoint needs one bit more than its neighbours, 25 or 54 in all, so the 64-bit significand
  // of long double holds it exactly.
  long double midpoint = 0;
  if (random.chance(50)) {
    float f = 0;
    do {
      // The mask clears the sign, which random_text writes itself. Infinities and NaNs are drawn
      // again, and so is the largest value, whose upper neighbour is infinity.
      f = std::bit_cast<float>(static_cast<std::uint32_t>(random.next() & 0x7FFF'FFFF));
    } while (!std::isfinite(f) || f == std::numeric_limits<float>::max());
    midpoint = (static_cast<long double>(f) + std::nextafter(f, std::numeric_limits<float>::infinity())) / 2;
  } else {
    double d = 0;
    do {
      d = std::bit_cast<double>(random.next() & 0x7FFF'FFFF'FFFF'FFFF);
    } while (!std::isfinite(d) || d == std::numeric_limits<double>::max());
    midpoint = (static_cast<long double>(d) + std::nextafter(d, std::numeric_limits<double>::infinity())) / 2;
  }
  char text[64];
  // 16 to 24 digits after the point, plus the one before it. The longest text, with an exponent
  // such as e-324, has 31 characters and fits the buffer.
  const int precision = 16 + static_cast<int>(random.below(9));
  const auto result = std::to_chars(text, text + sizeof text, midpoint, std::chars_format::scientific, precision);
  const std::string_view shown(text, static_cast<std::size_t>(result.ptr - text));
  const std::size_t e = shown.find('e');
  std::string digits;
  digits += shown[0];
  digits += shown.substr(2, e - 2);
  int exponent = 0;
  std::string_view exponent_text = shown.substr(e + 1);
  // from_chars accepts a minus sign but not a plus.
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  if (random.chance(30)) digits.back() = static_cast<char>('0' + random.below(10));
  const int written = place_point(random, s, digits, exponent + 1, 0);
  append_exponent(random, s, written, false);
}

void radix_number(Random& random, std::string& s) {
  s += '&';
  // 0 and 1 write hexadecimal, 2 and 3 octal, and 4 no letter at all, which the reader also takes
  // as octal.
  const std::uint32_t base = random.below(5);
  if (base == 0) s += 'H';
  if (base == 1) s += 'h';
  if (base == 2) s += 'O';
  if (base == 3) s += 'o';
  if (random.chance(20)) s += random.chance(50) ? '-' : '+';
  // Up to 13 digits, enough to pass 32 bits in either base; none leaves a bare prefix, which reads
  // as 0.
  const int count = static_cast<int>(random.below(14));
  constexpr std::string_view hex = "0123456789ABCDEFabcdef";
  for (int i = 0; i < count; ++i) {
    if (base <= 1) {
      s += hex[random.below(static_cast<std::uint32_t>(hex.size()))];
    } else {
      // Now and then an 8 or 9 slips in, which ends an octal number early.
      s += static_cast<char>('0' + random.below(random.chance(95) ? 8 : 10));
    }
  }
  if (count > 0 && random.chance(20)) {  // the edges of 16 and 32 bits
    constexpr std::array<std::string_view, 8> edges = {"FFFF", "8000", "7FFF", "10000",
                                                       "FFFFFFFF", "80000000", "7FFFFFFF", "100000000"};
    // The edge follows the digits already written, so it sets the value alone only if those are
    // zeros. After octal digits an F or 8 ends the number instead.
    s += pick(random, edges);
  }
}

// Bytes that mean something to the reader, and some that do not.
void random_bytes(Random& random, std::string& s) {
  // Characters listed twice come up twice as often. As a signed char, \xFF would equal the
  // reader's end mark of -1, so this byte checks that it is read as unsigned.
  constexpr std::string_view alphabet = "0123456789..++--eEdDhHoO&&%!#,  \t\r\nx\xFF";
  const int count = static_cast<int>(random.below(20));
  for (int i = 0; i < count; ++i) {
    s += random.chance(90) ? alphabet[random.below(static_cast<std::uint32_t>(alphabet.size()))]
                           : static_cast<char>(random.below(256));
  }
}

}  // namespace

void random_text(Random& random, TypedText& out) {
  std::string& s = out.text;
  s.clear();
  while (random.chance(15)) s += pick(random, blank_bytes);
  // Out of 100: 12 raw bytes, 12 radix forms, 36 random decimals, 20 landmarks and 20 midpoints.
  const std::uint32_t shape = random.below(100);
  if (shape < 12) {
    random_bytes(random, s);
  } else if (shape < 24) {
    radix_number(random, s);
  } else {
    if (random.chance(35)) s += random.chance(50) ? '-' : '+';
    // After a first sign this one stops the reader before any digit: "+-5" is an empty number of
    // value 0 that ends at the "-".
    if (random.chance(1)) s += random.chance(50) ? '-' : '+';
    maybe_blank(random, s, 5);
    if (shape < 60) {
      random_decimal(random, s);
    } else if (shape < 80) {
      landmark_decimal(random, s);
    } else {
      midpoint_decimal(random, s);
    }
  }
  maybe_blank(random, s, 10);
  if (random.chance(35)) s += pick(random, std::array<char, 4>{'!', '#', '%', '&'});
  if (random.chance(30)) {
    // Some tails join the number when no suffix precedes them: "12" with "e5" reads as 12e5, and
    // "12" with "&H1" ends after the "&", taken as its suffix.
    constexpr std::array<std::string_view, 10> tails = {",", ",2", "abc", ".", ".5", "+1", "e5", "%", "&H1", " 7"};
    s += pick(random, tails);
  }
  if (random.chance(5)) random_bytes(random, s);
  out.position = 0;
  // May start inside the text or up to 2 past its end; parse_single_value cuts the position back
  // to the length.
  if (random.chance(5)) out.position = random.below(static_cast<std::uint32_t>(s.size() + 3));
}

}  // namespace quilby::reference

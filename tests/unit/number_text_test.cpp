#include "console/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quilby {
namespace {

std::string_view digit_text(const DecimalDigits& d) {
  return {d.digits.data(), static_cast<std::size_t>(d.count)};
}

DecimalDigits make_digits(char sign, std::string_view digits, int point) {
  DecimalDigits d;
  d.sign = sign;
  std::copy(digits.begin(), digits.end(), d.digits.begin());
  d.count = static_cast<int>(digits.size());
  d.point = point;
  return d;
}

std::string hex(std::uint32_t bits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", bits);
  return buffer;
}

// ---------------------------------------------------------------------------
// The screen text of chosen Singles.

TEST(FormatSingle, EdgeCases) {
  struct Case {
    std::uint32_t bits;
    std::string_view text;
  };
  const Case cases[] = {
      // Zero, signs, small whole numbers and halves.
      {0x00000000, " 0"},
      {0x80000000, " 0"},
      {0x3F800000, " 1"},
      {0xBF800000, "-1"},
      {0x3F000000, " .5"},
      {0xBF000000, "-.5"},
      {0x40200000, " 2.5"},
      {0x41F00000, " 30"},
      {0x42340000, " 45"},
      {0x42700000, " 60"},
      {0x42840000, " 66"},
      // Rounding to 7 digits, with a carry into a new leading digit.
      {0x426FFFFD, " 59.99999"},
      {0x426FFFFF, " 60"},
      {0x426FF8F8, " 59.99313"},
      {0x4230A450, " 44.16046"},
      {0x40866820, " 4.200211"},
      {0x41A50000, " 20.625"},
      {0xC2F6E979, "-123.456"},
      {0x47F12000, " 123456"},
      {0x497423F8, " 999999.5"},
      {0x497423FF, " 999999.9"},
      // Exact halves round away from zero.
      {0x4996B434, " 1234567"},
      {0x4996B438, " 1234567"},
      {0x4996B43C, " 1234568"},
      // Whole numbers of 8 digits take exponent notation.
      {0x4B18967F, " 9999999"},
      {0x4B189680, " 1E+07"},
      {0x4B3C614E, " 1.234568E+07"},
      {0x4B7FFFFF, " 1.677722E+07"},
      // Below 1 the place of the last digit decides the notation.
      {0x3DCCCCCD, " .1"},
      {0x3DCCCCCC, " 9.999999E-02"},
      {0x3C23D70A, " .01"},
      {0x3A83126F, " .001"},
      {0x38D1B717, " .0001"},
      {0x3727C5AC, " .00001"},
      {0x377BA882, " .000015"},
      {0x33D6BF95, " .0000001"},
      {0x322BCC77, " 1E-08"},
      {0x34210FB0, " 1.5E-07"},
      {0x35A7C5AC, " 1.25E-06"},
      {0x3DFCD6DE, " .1234567"},
      {0x3C4A457E, " 1.234567E-02"},
      {0x38B40000, " 8.583069E-05"},
      // The ends of the range.
      {0x7F7FC99E, " 3.4E+38"},
      {0x7F7FFFFF, " 3.402823E+38"},
      {0xFF7FFFFF, "-3.402823E+38"},
      {0x00800000, " 1.175494E-38"},
      {0x00000001, " 1.401298E-45"},
      // Values that are not finite.
      {0x7F800000, " 1.#INF"},
      {0xFF800000, "-1.#INF"},
      {0xFFC00000, "-1.#IND"},
      {0x7FC00000, " 1.#NAN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.bits));
    EXPECT_EQ(format_single(std::bit_cast<float>(c.bits)).view(), c.text);
  }
}

// The print item is the text and one blank, whichever way writes it: the
// table of small whole numbers, the longer whole numbers, the exact
// shortcut, the three steps; whatever the buffer held before.
TEST(FormatSingle, ItemIsTheTextAndABlank) {
  const float values[] = {0.0f, -0.0f, 7.0f, -7.0f, 42.0f, -59.0f, 99.0f, 100.0f, -100.0f, 65536.0f,
                          1234567.0f, -9999999.0f, 2.5f, -59.99999f, 0.001f, 1e7f, -3e38f, 1e-45f,
                          std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  for (const float value : values) {
    SCOPED_TRACE(value);
    std::array<char, 16> item;
    item.fill('x');
    const std::size_t length = format_single_item_into(value, item.data());
    EXPECT_EQ(std::string_view(item.data(), length), std::string(format_single(value).view()) + ' ');
  }
}

// ---------------------------------------------------------------------------
// The 16 digits before rounding.

TEST(ToDecimalDigits, SixteenDigitsCutOffAfterTheBias) {
  struct Case {
    std::uint32_t bits;
    char sign;
    std::string_view digits;
    int point;
  };
  const Case cases[] = {
      {0x00000000, ' ', "0", 1},
      {0x80000000, ' ', "0", 1},
      {0x3F800000, ' ', "1", 1},               // 1 is scaled down once more
      {0x3F000000, ' ', "5", 0},
      {0xBF000000, '-', "5", 0},
      {0x4B189680, ' ', "1", 8},               // 10^7
      {0x4996B434, ' ', "12345665", 7},        // 1234566.5, exact
      {0x3DCCCCCD, ' ', "1000000014901161", 0},  // 0.1000000014901161|19..
      {0x3DCCCCCC, ' ', "9999999403953552", -1},
      {0x426FFFFF, ' ', "5999999618530273", 2},
      // 0.3402823466385288|598.. plus the bias carries into the 16th digit.
      {0x7F7FFFFF, ' ', "3402823466385289", 39},
      {0x00800000, ' ', "1175494350822288", -37},
      {0x00000001, ' ', "1401298464324817", -44},  // subnormal
      {0x7F800000, ' ', "1#INF", 1},
      {0xFF800000, '-', "1#INF", 1},
      {0xFFC00000, '-', "1#IND", 1},
      {0x7FC00000, ' ', "1#NAN", 1},
      {0xFFC00001, '-', "1#NAN", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.bits));
    const DecimalDigits d = to_decimal_digits(std::bit_cast<float>(c.bits));
    EXPECT_EQ(d.sign, c.sign);
    EXPECT_EQ(digit_text(d), c.digits);
    EXPECT_EQ(d.point, c.point);
  }
}

// ---------------------------------------------------------------------------
// Rounding to 7 digits.

TEST(RoundedDigits, HalfUpOnTheFirstDroppedDigit) {
  struct Case {
    std::string_view digits;
    int point;
    int significant;
    std::string_view rounded;
    int rounded_point;
  };
  const Case cases[] = {
      {"1234567", 3, 7, "1234567", 3},            // 7 digits pass unchanged
      {"1234567499999999", 3, 7, "1234567", 3},   // only the 8th digit counts
      {"12345675", 3, 7, "1234568", 3},
      {"1234567500000001", -2, 7, "1234568", -2},
      {"1234569951", 1, 7, "123457", 1},          // carry through a nine, zero dropped
      {"5999999618530273", 2, 7, "6", 2},         // carry through six nines
      {"99999996", 2, 7, "1", 3},                 // all nines: one more place
      {"9999999403953552", -1, 7, "9999999", -1},
      {"9999999500000000", -1, 7, "1", 0},
      {"1200000000000001", 5, 7, "12", 5},        // trailing zeros dropped
      {"1000000500000000", 1, 7, "1000001", 1},
      {"1#INF", 1, 7, "1#INF", 1},
      {"1#IND", 1, 7, "1#IND", 1},
      // Other numbers of digits.
      {"15", 0, 1, "2", 0},
      {"95", 0, 1, "1", 1},
      {"149", 0, 2, "15", 0},
      {"1234567849999999", 4, 8, "12345678", 4},
      {"1234567850000000", 4, 8, "12345679", 4},
      {"9999999999999995", 4, 15, "1", 5},
      {"1099999999999995", 4, 15, "11", 4},
      {"1234567890123456", 4, 16, "1234567890123456", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.digits) + " to " + std::to_string(c.significant));
    const DecimalDigits r = rounded_digits(make_digits('-', c.digits, c.point), c.significant);
    EXPECT_EQ(r.sign, '-');
    EXPECT_EQ(digit_text(r), c.rounded);
    EXPECT_EQ(r.point, c.rounded_point);
    // The positions past the digits in use stay empty.
    for (std::size_t i = c.rounded.size(); i < r.digits.size(); ++i) EXPECT_EQ(r.digits[i], '\0');
  }
}

// ---------------------------------------------------------------------------
// Layout of rounded digits.

TEST(LayoutNumber, FixedOrExponentNotation) {
  struct Case {
    char sign;
    std::string_view digits;
    int point;
    std::string_view text;
  };
  const Case cases[] = {
      // Fixed, below 1: no zero before the point.
      {' ', "5", 0, " .5"},
      {'-', "5", -1, "-.05"},
      {' ', "1234567", 0, " .1234567"},
      {' ', "1", -6, " .0000001"},
      {' ', "15", -4, " .000015"},
      {' ', "15", -5, " .0000015"},
      // The last digit 8 places after the point: exponent notation.
      {' ', "1", -7, " 1E-08"},
      {' ', "15", -6, " 1.5E-07"},
      {' ', "1234567", -1, " 1.234567E-02"},
      {' ', "9999999", -1, " 9.999999E-02"},
      // Whole numbers up to 7 digits, written in full.
      {' ', "0", 1, " 0"},
      {'-', "1", 1, "-1"},
      {' ', "3", 2, " 30"},
      {' ', "1", 7, " 1000000"},
      {' ', "1234567", 7, " 1234567"},
      // From 8 digits on, however few of them are significant.
      {' ', "1", 8, " 1E+07"},
      {' ', "1234568", 8, " 1.234568E+07"},
      {'-', "3402823", 39, "-3.402823E+38"},
      // Point inside the digits.
      {' ', "25", 1, " 2.5"},
      {' ', "5999999", 2, " 59.99999"},
      {' ', "9999995", 6, " 999999.5"},
      // Exponents of one, two and three digits all take at least two.
      {' ', "1401298", -44, " 1.401298E-45"},
      {' ', "1", 101, " 1E+100"},
      {'-', "1234567", -99, "-1.234567E-100"},
      // Values that are not finite.
      {' ', "1#INF", 1, " 1.#INF"},
      {'-', "1#IND", 1, "-1.#IND"},
      {' ', "1#NAN", 1, " 1.#NAN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.digits) + " point " + std::to_string(c.point));
    EXPECT_EQ(layout_number(make_digits(c.sign, c.digits, c.point), 7).view(), c.text);
  }
}

// ---------------------------------------------------------------------------
// Property: the text is the exact value rounded half up to 7 significant
// digits, then laid out. The reference takes the exact decimal expansion of
// the Single from the standard library (the Single widened to a double is
// the same value, and 120 places hold all of its at most 112 digits).

std::string reference_text(float value) {
  const double magnitude = std::fabs(static_cast<double>(value));
  if (magnitude == 0) return " 0";
  char exact[160];  // "d.ddd...e+XX"
  const auto end =
      std::to_chars(exact, exact + sizeof exact, magnitude, std::chars_format::scientific, 120).ptr;
  const char* e = std::find(exact, end, 'e');
  int exponent = 0;  // value = d.ddd * 10^exponent
  std::from_chars(e[1] == '+' ? e + 2 : e + 1, end, exponent);

  // Half up: the 8th digit alone decides.
  std::uint32_t kept = static_cast<std::uint32_t>(exact[0] - '0');
  for (int i = 2; i <= 7; ++i) kept = kept * 10 + static_cast<std::uint32_t>(exact[i] - '0');
  if (exact[8] >= '5') ++kept;
  if (kept == 10000000) {
    kept = 1000000;
    ++exponent;
  }
  std::string digits = std::to_string(kept);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  const int n = static_cast<int>(digits.size());
  const int before_point = exponent + 1;     // digits before the point
  const int after_point = n - before_point;  // places of the last digit after it
  std::string text(1, std::signbit(value) ? '-' : ' ');
  if (before_point <= 7 && after_point <= 7) {
    if (before_point <= 0) {
      text += '.';
      text.append(static_cast<std::size_t>(-before_point), '0');
      text += digits;
    } else if (after_point <= 0) {
      text += digits;
      text.append(static_cast<std::size_t>(-after_point), '0');
    } else {
      text.append(digits, 0, static_cast<std::size_t>(before_point));
      text += '.';
      text.append(digits, static_cast<std::size_t>(before_point));
    }
  } else {
    text += digits[0];
    if (n > 1) text.append(".").append(digits, 1);
    char exponent_text[16];
    std::snprintf(exponent_text, sizeof exponent_text, "E%c%02d", exponent < 0 ? '-' : '+',
                  std::abs(exponent));
    text += exponent_text;
  }
  return text;
}

// The bit patterns to compare: the boundaries where digits and notation
// change, then random patterns.
std::vector<std::uint32_t> property_bit_patterns() {
  std::vector<std::uint32_t> patterns;
  std::mt19937 random(20240611);
  const auto add_with_neighbours = [&](float x, int reach) {
    const auto bits = std::bit_cast<std::uint32_t>(std::fabs(x));
    for (int offset = -reach; offset <= reach; ++offset) {
      const std::int64_t neighbour = static_cast<std::int64_t>(bits) + offset;
      if (neighbour < 0 || neighbour >= 0x7F800000) continue;
      // Every other one negative: the sign takes no part in the digits.
      const std::uint32_t sign = (patterns.size() % 2) != 0 ? 0x80000000 : 0;
      patterns.push_back(static_cast<std::uint32_t>(neighbour) | sign);
    }
  };
  // Neighbours of every power of ten and of the places where the 7th digit
  // carries into a new leading digit (9999999.5 * 10^e).
  for (int e = -46; e <= 39; ++e) {
    for (const char* mantissa : {"1e", "9.9999995e", "1.0000005e"}) {
      add_with_neighbours(std::strtof((mantissa + std::to_string(e)).c_str(), nullptr), 64);
    }
  }
  // Exact halves, whose 8th and last significant digit is 5: odd m / 2^j
  // has j decimal places, the last one a 5, so with 8 - j digits before the
  // point it has 8 digits; and the whole numbers of 8 digits that end in 5.
  for (int places = 1; places <= 7; ++places) {
    const double low = std::pow(10.0, 7 - places);
    std::uniform_real_distribution<double> pick(low, 10 * low);
    for (int i = 0; i < 20000; ++i) {
      const double scale = std::ldexp(1.0, places);
      const double odd = 2 * std::floor(pick(random) * scale / 2) + 1;
      add_with_neighbours(static_cast<float>(odd / scale), 1);
    }
  }
  for (std::uint32_t n = 10000005; n < (1u << 24); n += 170) {
    add_with_neighbours(static_cast<float>(n), 1);
  }
  // Singles near 7-digit decimals with a 5 after them, at many scales.
  std::uniform_int_distribution<std::uint32_t> seven_digits(1000000, 9999999);
  std::uniform_int_distribution<int> decimal_exponent(-45, 38);
  for (int i = 0; i < 100000; ++i) {
    const std::string text = std::to_string(seven_digits(random)) + "5e" +
                             std::to_string(decimal_exponent(random) - 7);
    const float x = std::strtof(text.c_str(), nullptr);
    if (x != 0 && std::isfinite(x)) add_with_neighbours(x, 2);
  }
  // The subnormals at both ends, the top of the range, and random subnormals.
  for (std::uint32_t bits = 1; bits < 5000; ++bits) patterns.push_back(bits);
  for (std::uint32_t bits = 0x00800000 - 5000; bits < 0x00800000 + 5000; ++bits) {
    patterns.push_back(bits);
  }
  for (std::uint32_t bits = 0x7F800000 - 5000; bits < 0x7F800000; ++bits) patterns.push_back(bits);
  std::uniform_int_distribution<std::uint32_t> subnormal(1, 0x007FFFFF);
  for (int i = 0; i < 100000; ++i) patterns.push_back(subnormal(random));
  // Values of a few hours, minutes and seconds.
  std::uniform_real_distribution<float> hours(0.0f, 100.0f);
  for (int i = 0; i < 200000; ++i) patterns.push_back(std::bit_cast<std::uint32_t>(hours(random)));
  // Random bit patterns of either sign.
  for (int i = 0; i < 2000000; ++i) patterns.push_back(static_cast<std::uint32_t>(random()));
  return patterns;
}

TEST(FormatSingle, MatchesExactRoundingHalfUp) {
  const std::vector<std::uint32_t> patterns = property_bit_patterns();
  int failures = 0;
  for (const std::uint32_t bits : patterns) {
    const float x = std::bit_cast<float>(bits);
    if (!std::isfinite(x)) continue;
    const std::string expected = reference_text(x);
    const NumberText actual = format_single(x);
    if (actual.view() != expected && ++failures <= 20) {
      ADD_FAILURE() << hex(bits) << ": got \"" << actual.view() << "\", exact rounding gives \""
                    << expected << "\"";
    }
  }
  EXPECT_EQ(failures, 0) << "of " << patterns.size() << " Singles";
}

// Every finite positive Single (the sign only adds the minus), on all cores.
// Slow: run it with --gtest_also_run_disabled_tests in an optimised build.
TEST(FormatSingle, DISABLED_EveryFiniteSingleMatchesExactRounding) {
  constexpr std::uint32_t block_size = 0x10000;
  constexpr std::uint32_t blocks = 0x7F800000 / block_size;
  std::atomic<std::uint32_t> next_block{0};
  std::atomic<std::uint64_t> failures{0};
  std::atomic<std::uint32_t> first_failure{0};
  const auto work = [&] {
    for (std::uint32_t block; (block = next_block.fetch_add(1)) < blocks;) {
      for (std::uint32_t bits = block * block_size; bits < (block + 1) * block_size; ++bits) {
        const float x = std::bit_cast<float>(bits);
        if (format_single(x).view() != reference_text(x) && failures.fetch_add(1) == 0) {
          first_failure = bits;
        }
      }
    }
  };
  std::vector<std::thread> threads(std::max(1u, std::thread::hardware_concurrency()));
  for (std::thread& t : threads) t = std::thread(work);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0u) << "first at " << hex(first_failure.load());
}

// The text that the three steps give, which each shortcut must match.
std::string text_by_the_steps(float value) {
  return std::string(layout_number(rounded_digits(to_decimal_digits(value), 7), 7).view());
}

// The shortcut for whole numbers gives what the three steps give, over its
// whole domain, and stays out of the way everywhere else.
TEST(FormatSingle, WholeNumberShortcutMatchesTheSteps) {
  for (std::uint32_t whole = 0; whole < 10'000'000; whole += (whole < 70'000 ? 1 : 97)) {
    for (const float value : {static_cast<float>(whole), -static_cast<float>(whole)}) {
      const auto text = small_whole_number_text(value);
      ASSERT_TRUE(text.has_value()) << whole;
      ASSERT_EQ(std::string(text->view()), text_by_the_steps(value)) << value;
    }
  }
  // Each place where the number of digits changes, and the last one.
  for (float power = 10; power < 1e7f; power *= 10) {
    for (const float value : {power, power - 1, -power}) {
      ASSERT_EQ(std::string(small_whole_number_text(value)->view()), text_by_the_steps(value));
    }
  }
  for (const float value : {9999999.0f, -9999999.0f, -0.0f}) {
    ASSERT_EQ(std::string(small_whole_number_text(value)->view()), text_by_the_steps(value));
  }
  for (const float value : {10000000.0f, 0.5f, -2.5f, 1e-45f, 16777216.0f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_FALSE(small_whole_number_text(value).has_value()) << value;
  }
}

// The shortcut for magnitudes from 2^-10 below 2^24 gives what the three
// steps give, with both signs: the first and the last 2^16 Singles of its
// domain one by one, and every 997th bit pattern in between. Outside the
// domain it gives nothing.
TEST(FormatSingle, ExactShortcutMatchesTheSteps) {
  constexpr std::uint32_t lowest = std::bit_cast<std::uint32_t>(0x1p-10f);
  constexpr std::uint32_t highest = std::bit_cast<std::uint32_t>(0x1p24f);  // not included
  constexpr std::uint32_t edge = 0x1'0000;
  for (std::uint32_t bits = lowest; bits < highest;) {
    for (const std::uint32_t sign : {0u, 0x8000'0000u}) {
      const float value = std::bit_cast<float>(bits | sign);
      const auto text = exact_number_text(value);
      ASSERT_TRUE(text.has_value()) << hex(bits | sign);
      ASSERT_EQ(std::string(text->view()), text_by_the_steps(value)) << hex(bits | sign);
    }
    const bool at_edge = bits < lowest + edge || bits >= highest - edge;
    bits += at_edge ? 1 : 997;
  }
  for (const float value : {0x1p24f, -0x1p24f, 0x1p-10f * 0.99999994f, 0.0f, -0.0f, 1e-45f, 3e38f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_FALSE(exact_number_text(value).has_value()) << value;
  }
}

// The same over the whole domain, on all cores. Slow: run it with
// --gtest_also_run_disabled_tests in an optimised build.
TEST(FormatSingle, DISABLED_ExactShortcutMatchesTheStepsEverywhere) {
  constexpr std::uint32_t lowest = std::bit_cast<std::uint32_t>(0x1p-10f);
  constexpr std::uint32_t highest = std::bit_cast<std::uint32_t>(0x1p24f);
  constexpr std::uint32_t block_size = 0x10000;
  std::atomic<std::uint32_t> next_block{lowest};
  std::atomic<std::uint64_t> failures{0};
  std::atomic<std::uint32_t> first_failure{0};
  const auto work = [&] {
    for (std::uint32_t block; (block = next_block.fetch_add(block_size)) < highest;) {
      for (std::uint32_t bits = block; bits < block + block_size; ++bits) {
        for (const std::uint32_t sign : {0u, 0x8000'0000u}) {
          const float x = std::bit_cast<float>(bits | sign);
          const auto text = exact_number_text(x);
          if ((!text || text->view() != text_by_the_steps(x)) && failures.fetch_add(1) == 0) {
            first_failure = bits | sign;
          }
        }
      }
    }
  };
  std::vector<std::thread> threads(std::max(1u, std::thread::hardware_concurrency()));
  for (std::thread& t : threads) t = std::thread(work);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0u) << "first at " << hex(first_failure.load());
}

}  // namespace
}  // namespace quilby

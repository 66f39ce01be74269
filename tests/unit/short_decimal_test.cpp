#include "console/short_decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/number_parse.h"

namespace quilby {
namespace {

std::uint32_t bits_of(float value) { return std::bit_cast<std::uint32_t>(value); }

struct Case {
  std::string_view text;
  bool read;  // whether it is the short form
  ShortDecimal expected;
};

TEST(ShortDecimal, ReadsSignDigitsAndOnePoint) {
  const Case cases[] = {
      {"2.75", true, {false, 275, 2}},
      {"-1.5", true, {true, 15, 1}},
      {"+7", true, {false, 7, 0}},
      {"0", true, {false, 0, 0}},
      {"5.", true, {false, 5, 0}},
      {".5", true, {false, 5, 1}},
      {".", true, {false, 0, 0}},
      {"-.", true, {true, 0, 0}},
      {"0000000000000001", true, {false, 1, 0}},
      {"1234567890123456", true, {false, 1234567890123456, 0}},
      {"-9999999999999999", true, {true, 9999999999999999, 0}},
      {"123456789012345.", true, {false, 123456789012345, 0}},
      {".123456789012345", true, {false, 123456789012345, 15}},
      {"1234567.89012345", true, {false, 123456789012345, 8}},
      {"12345678.9012345", true, {false, 123456789012345, 7}},
      {"123456789.012345", true, {false, 123456789012345, 6}},
      {"1.2345678", true, {false, 12345678, 7}},
      {"12345678.", true, {false, 12345678, 0}},
      {"123456789", true, {false, 123456789, 0}},
      {"1234.567000", true, {false, 1234567000, 6}},
      // Not the short form: the general way reads these.
      {"", false, {}},
      {"-", false, {}},
      {"+", false, {}},
      {"12345678901234567", false, {}},   // 17 digits
      {"1234567890123456.7", false, {}},  // 17 digits and a point
      {"1.2.3", false, {}},
      {"..", false, {}},
      {"1234567.8.", false, {}},
      {"1.234567.8901", false, {}},  // one point in each half of the window
      {"12 ", false, {}},
      {" 12", false, {}},
      {"1\r", false, {}},
      {"1e5", false, {}},
      {"5%", false, {}},
      {"5#", false, {}},
      {"--5", false, {}},
      {"5-", false, {}},
      {"1/2", false, {}},  // the bytes just below and above the digits
      {"1:2", false, {}},
      {"12345678/", false, {}},
      {"/12345678", false, {}},
      {"12345678:", false, {}},
      {"\xB1", false, {}},  // "1" with the top bit set
      {"1234567\xB8", false, {}},
      {"&H10", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "typed \"" << c.text << "\"");
    ShortDecimal text;
    ASSERT_EQ(read_short_decimal(c.text, 0, text), c.read);
    if (!c.read) continue;
    EXPECT_EQ(text.negative, c.expected.negative);
    EXPECT_EQ(text.digits, c.expected.digits);
    EXPECT_EQ(text.after_point, c.expected.after_point);
  }
}

// Every length of 1 to 16 bytes, with the point at every place or none, in
// a buffer of exactly that size (so that AddressSanitizer sees any read
// past it), from a position inside a longer line too.
TEST(ShortDecimal, EveryLengthAndPlaceOfThePoint) {
  const std::string digits = "9876543210123456";
  for (std::size_t length = 1; length <= 16; ++length) {
    for (std::size_t point = 0; point <= length; ++point) {  // `length`: no point
      std::string text = digits.substr(0, length);
      std::uint64_t value = 0;
      for (std::size_t i = 0; i < length; ++i) {
        if (i != point) value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
      }
      if (point < length) text[point] = '.';
      SCOPED_TRACE(::testing::Message() << "typed \"" << text << "\"");
      const auto exact = std::make_unique<char[]>(length);
      text.copy(exact.get(), length);
      ShortDecimal read;
      ASSERT_TRUE(read_short_decimal(std::string_view(exact.get(), length), 0, read));
      EXPECT_FALSE(read.negative);
      EXPECT_EQ(read.digits, value);
      EXPECT_EQ(read.after_point, point < length ? static_cast<int>(length - point - 1) : 0);

      const std::string line = "1, -" + text;
      ShortDecimal later;
      ASSERT_TRUE(read_short_decimal(line, 3, later));
      EXPECT_TRUE(later.negative);
      EXPECT_EQ(later.digits, value);
      EXPECT_EQ(later.after_point, read.after_point);
    }
  }
}

// The bytes after the end of the view would make another number, or none.
TEST(ShortDecimal, NeverReadsPastTheEndOfTheLine) {
  const std::string_view buffer = "12345678901234567.8x";
  for (std::size_t length = 1; length <= 16; ++length) {
    SCOPED_TRACE(length);
    ShortDecimal read;
    ASSERT_TRUE(read_short_decimal(buffer.substr(0, length), 0, read));
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < length; ++i) value = value * 10 + static_cast<std::uint64_t>(buffer[i] - '0');
    EXPECT_EQ(read.digits, value);
  }
}

// ---------------------------------------------------------------------------
// parse_single, which takes the short form where it can, against
// parse_single_general, which never does: the same Single, position and
// error for every text.

void expect_same_as_general(const std::string& text) {
  for (std::size_t position : {std::size_t{0}, std::size_t{2}}) {
    const ParseResult fast = parse_single(text, position);
    const ParseResult general = parse_single_general(text, position);
    ASSERT_EQ(bits_of(fast.value), bits_of(general.value)) << '"' << text << "\" from " << position;
    ASSERT_EQ(fast.position, general.position) << '"' << text << "\" from " << position;
    ASSERT_EQ(fast.error, general.error) << '"' << text << "\" from " << position;
  }
}

bool is_short(const std::string& text) {
  ShortDecimal read;
  return read_short_decimal(text, 0, read);
}

// Texts of digits and points, of every length to 40, with a sign or not;
// now and then another byte of the decimal form among them.
TEST(ParseSingle, ShortFormAnswersAsTheGeneralWay) {
  std::mt19937_64 random(20261221);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::string_view others[] = {" ", "\t", "\r", "\n", "E", "e", "D", "E-", "E+", "-", "+", "!",
                                     "#", "%", "&", ",", "x", "..", "/", ":", "\xB0", "\x80"};
  int short_texts = 0;
  constexpr int texts = 400000;
  for (int i = 0; i < texts; ++i) {
    std::string text;
    const std::size_t sign = below(4);
    if (sign == 1) text += '-';
    if (sign == 2) text += '+';
    const std::size_t length = below(41);
    const std::size_t point = below(length + 2);  // length and above: no point
    const std::size_t zeros = below(4) == 0 ? below(length + 1) : 0;  // leading zeros
    for (std::size_t j = 0; j < length; ++j) {
      if (j == point) {
        text += '.';
      } else {
        text += static_cast<char>(j < zeros ? '0' : '0' + below(10));
      }
    }
    if (below(10) == 0) text.insert(below(text.size() + 1), others[below(std::size(others))]);
    if (below(20) == 0) text = " " + text;
    if (is_short(text)) ++short_texts;
    expect_same_as_general(text);
  }
  // Most of them are short enough for the short form.
  EXPECT_GT(short_texts, texts / 4);
}

// Values at and beside the ties of the two roundings: halfway between two
// Singles (integers of 25 bits and their halves, quarters, ...), halfway
// between two doubles (odd integers from 2^53 on), and the neighbours of
// both one unit of the last written digit away.
TEST(ParseSingle, ShortFormAtTiesAnswersAsTheGeneralWay) {
  std::mt19937_64 random(1221);
  std::vector<std::string> texts;
  char buffer[64];
  for (int i = 0; i < 20000; ++i) {
    // (2^24 + odd) / 2^j: a tie between two Singles, exact in at most 16
    // digits for j up to 10.
    const std::uint64_t odd = (std::uint64_t{1} << 24) + 2 * (random() % (std::uint64_t{1} << 23)) + 1;
    const int j = static_cast<int>(random() % 11);
    std::snprintf(buffer, sizeof buffer, "%.*f", j, std::ldexp(static_cast<double>(odd), -j));
    texts.emplace_back(buffer);
    // An odd integer from 2^53 to 10^16: a tie between two doubles.
    const std::uint64_t wide = (std::uint64_t{1} << 53) + 2 * (random() % 400'000'000'000'000) + 1;
    texts.push_back(std::to_string(wide));
  }
  for (const std::string& tie : texts) {
    ASSERT_TRUE(is_short(tie)) << tie;
    expect_same_as_general(tie);
    expect_same_as_general("-" + tie);
    // One unit of the last digit up and down.
    std::string up = tie;
    std::string down = tie;
    if (up.back() != '9') {
      ++up.back();
      expect_same_as_general(up);
    }
    if (down.back() != '0') {
      --down.back();
      expect_same_as_general(down);
    }
  }
}

// Values one unit of the last digit beside a tie between two Singles, in
// 16 to 18 digits: N * 10^p with N = odd * 2^s +- 1, the tie odd * 2^s *
// 10^p having 25 bits, and N / 10^k with N = odd * 2^s * 10^k +- 1. A
// double holds such an N only rounded, onto the tie; the one operation on
// doubles must leave them to the extended way, which keeps every digit.
// Then digits of every count with a point, or an exponent from E-25 to E25.
TEST(ParseSingle, OneOperationOnDoublesAnswersAsTheGeneralWay) {
  std::mt19937_64 random(20270103);
  auto below = [&](std::uint64_t n) { return random() % n; };
  constexpr std::uint64_t wide = std::uint64_t{1} << 53;
  constexpr std::uint64_t most = 999'999'999'999'999'999;  // 18 digits
  const auto beside = [&](std::uint64_t tie, const std::string& after) {
    for (const std::uint64_t n : {tie - 1, tie + 1}) {
      const std::string text = std::to_string(n).append(after);
      expect_same_as_general(text);
      expect_same_as_general(std::string("-").append(text));
    }
  };
  const auto odd_between = [&](std::uint64_t low, std::uint64_t high) { return (low + below(high - low)) | 1; };
  for (int i = 0; i < 20000; ++i) {
    const int p = 1 + static_cast<int>(below(10));
    std::uint64_t five = 1;
    for (int j = 0; j < p; ++j) five *= 5;
    // The product: odd * 5^p of 25 bits.
    std::uint64_t tie = odd_between((std::uint64_t{1} << 24) / five + 1, (std::uint64_t{1} << 25) / five);
    while (tie < wide / 2) tie <<= 1;
    for (; tie <= most; tie <<= 1) beside(tie, std::string(1, 'E') + std::to_string(p));
    // The quotient: odd * 2^s * 10^p.
    std::uint64_t quotient_tie = odd_between(std::uint64_t{1} << 24, std::uint64_t{1} << 25) * five << p;
    for (; quotient_tie <= most; quotient_tie <<= 1) {
      if (quotient_tie > wide / 2) beside(quotient_tie, std::string("E-").append(std::to_string(p)));
    }
  }
  for (int i = 0; i < 100000; ++i) {
    std::string text = std::to_string((random() % (most + 1)) >> below(60));
    if (below(3) == 0) text.insert(below(text.size() + 1), 1, '.');
    if (below(4) != 0) text.append(below(2) == 0 ? "E" : "d").append(std::to_string(static_cast<int>(below(51)) - 25));
    expect_same_as_general(text);
  }
}

}  // namespace
}  // namespace quilby

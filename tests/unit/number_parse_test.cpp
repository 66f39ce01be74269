#include "console/number_parse.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quilby {
namespace {

std::uint32_t bits_of(float value) { return std::bit_cast<std::uint32_t>(value); }
std::uint64_t bits_of(double value) { return std::bit_cast<std::uint64_t>(value); }

// One typed text and what parse_single answers for it.
struct Case {
  std::string_view text;
  std::uint32_t bits;     // the Single, when error is 0
  std::size_t position;   // where the number and its suffix end
  int error = 0;
};

void check_cases(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(::testing::Message() << "typed \"" << c->text << "\"");
    const ParseResult result = parse_single(c->text, 0);
    EXPECT_EQ(result.error, c->error);
    EXPECT_EQ(result.position, c->position);
    if (c->error == 0) {
      EXPECT_EQ(bits_of(result.value), c->bits) << std::hex << bits_of(result.value);
    }
  }
}

template <std::size_t N>
void check_cases(const Case (&cases)[N]) {
  check_cases(cases, cases + N);
}

TEST(ParseSingle, AcceptedEntries) {
  const Case cases[] = {
      {"2.75", 0x40300000, 4},
      {" -1.5 ", 0xBFC00000, 6},
      {"1e3", 0x447A0000, 3},
      {"1E+3", 0x447A0000, 4},
      {"1 e 3", 0x447A0000, 5},
      {"1D3", 0x447A0000, 3},
      {"1d3", 0x447A0000, 3},
      {"1 000", 0x447A0000, 5},
      {".5", 0x3F000000, 2},
      {"5.", 0x40A00000, 2},
      {"0.1", 0x3DCCCCCD, 3},
      {"", 0x00000000, 0},
      {"   ", 0x00000000, 3},
      {".", 0x00000000, 1},
      {"..", 0x00000000, 2},
      {"-", 0x00000000, 1},
      {"E5", 0x00000000, 2},
      {"-0", 0x00000000, 2},
      {"-0.000E-5", 0x00000000, 9},
      {"1E", 0x3F800000, 2},
      {"1e-", 0x3F800000, 3},
      {"&H10", 0x41800000, 4},
      {"&h10", 0x41800000, 4},
      {"&O17", 0x41700000, 4},
      {"&o17", 0x41700000, 4},
      {"&17", 0x41700000, 3},
      {"&HFFFF", 0xBF800000, 6},
      {"&HFFFF&", 0x477FFF00, 7},
      {"&H", 0x00000000, 2},
      {"5%", 0x40A00000, 2},
      {"5 %", 0x40A00000, 3},
      {"2.5!", 0x40200000, 4},
      {"2.5#", 0x40200000, 4},
      {"16777217", 0x4B800000, 8},  // a tie between two Singles: to even
      {"3.4028235E38", 0x7F7FFFFF, 12},
      {"1E-45", 0x00000001, 5},
      {"1E-46", 0x00000000, 5},
      {"-1E-50", 0x80000000, 6},
  };
  check_cases(cases);
}

TEST(ParseSingle, RefusedEntries) {
  const Case cases[] = {
      {"3.4028236E38", 0, 12, error_overflow},
      {"1E+39", 0, 5, error_overflow},
      {"1E39", 0, 4, error_overflow},
      {"3.5E38", 0, 6, error_overflow},
      {"-3.5E38", 0, 7, error_overflow},
      {"1E400", 0, 5, error_overflow},
      {"1D400", 0, 5, error_overflow},
      {"2.5%", 0, 4, error_type_mismatch},
      {"40000%", 0, 6, error_type_mismatch},
      {"%", 0, 1, error_type_mismatch},
      {"3000000000&", 0, 11, error_type_mismatch},
      // The suffix is checked before the size.
      {"1E400%", 0, 6, error_type_mismatch},
      {"1E400&", 0, 6, error_type_mismatch},
  };
  check_cases(cases);
}

// The caller refuses these by what follows the number, so the position
// must stop exactly where the number ends.
TEST(ParseSingle, NumberEndsBeforeTrailingText) {
  const Case cases[] = {
      {"1,2", 0x3F800000, 1},
      {"1,", 0x3F800000, 1},
      {"abc", 0x00000000, 0},
      {"12abc", 0x41400000, 2},
      {"12 abc", 0x41400000, 3},  // the blank belongs to the decimal form
      {"1+2", 0x3F800000, 1},     // no sign starts an exponent
      {"1-2", 0x3F800000, 1},
      {"--1", 0x00000000, 1},
      {"1.2.3", 0x3F99999A, 3},   // the second point stays in the line
      {"..5", 0x00000000, 2},     // both points taken: no digit had come
      {"1e3e3", 0x447A0000, 3},
      {"5%%", 0x40A00000, 2},     // one suffix only
      {"&H1G", 0x3F800000, 3},
      {"&8", 0x00000000, 1},      // 8 is no octal digit
      {"& H10", 0x00000000, 1},   // no blank is passed over after "&"
      {"&H10 %", 0x41800000, 4},
  };
  check_cases(cases);
}

// Blanks (space, tab, line feed) and CR vanish inside the decimal form; only
// blanks are skipped before a number, which matters only for "&".
TEST(ParseSingle, BlanksAndCarriageReturns) {
  const Case cases[] = {
      {"\t1\n2 ", 0x41400000, 5},
      {"1\r5", 0x41700000, 3},
      {"\r5", 0x40A00000, 2},
      {"5\r%", 0x40A00000, 3},
      {"- 1 . 5 E - 1", 0xBE19999A, 13},
      {" \t\n&H10", 0x41800000, 7},
  };
  check_cases(cases);
}

// A sign with no digits before "&", or a CR (which is no blank), sends the
// text to the decimal form; "&" is then the suffix of an empty number.
TEST(ParseSingle, AmpersandAfterAnEmptyDecimalIsASuffix) {
  const Case cases[] = {
      {"-&H10", 0, 2, error_type_mismatch},
      {"+&", 0, 2, error_type_mismatch},
      {"\r&H10", 0, 2, error_type_mismatch},
  };
  check_cases(cases);
}

TEST(ParseSingle, SuffixRanges) {
  const Case cases[] = {
      {"32767%", 0x46FFFE00, 6},
      {"-32768%", 0xC7000000, 7},
      {"32768%", 0, 6, error_type_mismatch},
      {"-32769%", 0, 7, error_type_mismatch},
      {"0%", 0x00000000, 2},
      {"-0%", 0x00000000, 3},
      {"0000000000000000000000032767%", 0x46FFFE00, 29},  // leading zeros are not significant
      {"3 2 7 6 7 %", 0x46FFFE00, 11},
      {"5.%", 0, 3, error_type_mismatch},
      {"5E0%", 0, 4, error_type_mismatch},
      {"5E%", 0, 3, error_type_mismatch},
      {".%", 0, 2, error_type_mismatch},
      {"2147483647&", 0x4F000000, 11},
      {"-2147483648&", 0xCF000000, 12},
      {"2147483648&", 0, 11, error_type_mismatch},
      {"-2147483649&", 0, 12, error_type_mismatch},
      {"1234567890123456789012&", 0, 23, error_type_mismatch},
      {"&", 0x00000000, 1},  // the radix form with no digit
      {"&%", 0x00000000, 2},
      {"&&", 0x00000000, 2},
      {"&H7FFF%", 0x46FFFE00, 7},
      {"&H8000%", 0xC7000000, 7},
      {"&HFFFF%", 0xBF800000, 7},
      {"&H10000%", 0, 8, error_type_mismatch},
      {"&H-8000%", 0xC7000000, 8},
      {"&H-8001%", 0, 8, error_type_mismatch},
      {"&H7FFFFFFF&", 0x4F000000, 11},
      {"&H80000000&", 0, 11, error_type_mismatch},
      {"&HFFFFFFFF&", 0, 11, error_type_mismatch},
      {"&H-80000000&", 0xCF000000, 12},
      {"&H-80000001&", 0, 12, error_type_mismatch},
      {"&H-1&", 0xBF800000, 5},
  };
  check_cases(cases);
}

TEST(ParseSingle, RadixForms) {
  const Case cases[] = {
      {"&H8000", 0xC7000000, 6},   // 16 bits, read as signed
      {"&H8000&", 0x47000000, 7},  // with "&", read as 32 bits
      {"&H10000", 0x47800000, 7},  // beyond 16 bits: 32-bit signed
      {"&H80000000", 0xCF000000, 10},
      {"&HFFFFFFFF", 0xBF800000, 10},
      {"&HabCD", 0xC6A86600, 6},   // -21555
      {"&-1", 0xBF800000, 3},      // octal, negated: 0xFFFFFFFF
      {"&H-1", 0xBF800000, 4},
      {"&H+10", 0x41800000, 5},
      {"&O-10", 0xC1000000, 5},
      {"&H-FFFF", 0xC77FFF00, 7},  // 0xFFFF0001 = -65535
      {"&177777", 0xBF800000, 7},
      {"&37777777777", 0xBF800000, 12},
      {"&H000000000010", 0x41800000, 14},  // leading zeros add no bits
      // Where the digits of each base end.
      {"&O78", 0x40E00000, 3},
      {"&19", 0x3F800000, 2},
      {"&Hfg", 0x41700000, 3},
      {"&H9:", 0x41100000, 3},
      {"&H@", 0x00000000, 2},
  };
  check_cases(cases);
}

// More than 32 bits of digits: all the digits are taken, the number is not
// whole, and without a suffix its lowest 32 bits stand.
TEST(ParseSingle, RadixDigitsBeyond32Bits) {
  const Case cases[] = {
      {"&H123456789%", 0, 12, error_type_mismatch},
      {"&H123456789&", 0, 12, error_type_mismatch},
      {"&H100000000%", 0, 12, error_type_mismatch},
      {"&40000000000%", 0, 13, error_type_mismatch},
      {"&H123456789", 0x4E0D159E, 11},  // 0x23456789
      {"&H100000000", 0x00000000, 11},
      {"&H123456789!", 0x4E0D159E, 12},
  };
  check_cases(cases);
}

TEST(ParseSingle, SubnormalAndOverflowBoundaries) {
  const Case cases[] = {
      {"3.4028235E38", 0x7F7FFFFF, 12},
      {"-3.4028235E38", 0xFF7FFFFF, 13},
      {"3.4028236E38", 0, 12, error_overflow},
      // 3.4028235677973366E+38, the largest Single plus half a unit, is a
      // double; a text just below it by more than half a double unit stays.
      {"3.402823567797336E38", 0x7F7FFFFF, 20},
      {"3.4028235677973366E38", 0, 21, error_overflow},
      {"1.17549435E-38", 0x00800000, 14},  // 2^-126, the smallest normal
      {"1.1754942E-38", 0x007FFFFF, 13},   // the largest subnormal
      {"1.4E-45", 0x00000001, 7},
      {"7.1E-46", 0x00000001, 7},          // above half of 2^-149
      {"7E-46", 0x00000000, 5},            // below half of 2^-149
      {"-7E-46", 0x80000000, 6},
      {"1E-400", 0x00000000, 6},
      {"-1E-400", 0x80000000, 7},
      {"1E-32767", 0x00000000, 8},
      {"1E99999", 0, 7, error_overflow},   // exponent counts as 32767
  };
  check_cases(cases);
}

// Digits after the 18th are dropped, not rounded; those before the point
// still count for the magnitude.
TEST(ParseSingle, MoreThanEighteenDigits) {
  const Case cases[] = {
      {"1234567890123456789012", 0x6285DA24, 22},
      {"1234567890123456789999", 0x6285DA24, 22},
      {"123456789012345678901.2E1", 0x6285DA24, 25},
  };
  check_cases(cases);
}

// The value goes through a double, so it is rounded twice: just above a
// tie between two Singles, but within half a unit of the double 16777217,
// the tie rule decides.
TEST(ParseSingle, RoundsThroughADouble) {
  const Case cases[] = {
      {"16777217.000000001", 0x4B800000, 18},
      {"16777217.000000002", 0x4B800001, 18},
      {"16777219", 0x4B800002, 8},  // a tie, to even: up this time
  };
  check_cases(cases);
}

TEST(ParseSingle, StartsAtTheGivenPosition) {
  const ParseResult second = parse_single("1,-2.5", 2);
  EXPECT_EQ(bits_of(second.value), 0xC0200000u);
  EXPECT_EQ(second.position, 6u);
  const ParseResult past_end = parse_single("1", 5);
  EXPECT_EQ(past_end, (ParseResult{.value = 0.0f, .error = 0, .position = 1}));
}

// The view ends where the line ends: bytes beyond it would continue the
// number, and must not be looked at.
TEST(ParseSingle, NeverReadsPastTheEndOfTheLine) {
  struct Cut {
    std::string_view buffer;
    std::size_t length;
    std::uint32_t bits;
  };
  const Cut cuts[] = {
      {"125", 2, 0x41400000},      // 12
      {"1E5", 2, 0x3F800000},      // 1E
      {"1E-5", 3, 0x3F800000},     // 1E-
      {"5%", 1, 0x40A00000},       // no suffix
      {"2.5%", 3, 0x40200000},     // 2.5: no suffix, so no mismatch
      {"&H1F", 3, 0x3F800000},     // &H1
      {"&HFFFF&", 6, 0xBF800000},  // the "&" would make it 65535
      {"&", 0, 0x00000000},
  };
  for (const Cut& cut : cuts) {
    const std::string_view line = cut.buffer.substr(0, cut.length);
    SCOPED_TRACE(::testing::Message() << "line \"" << line << "\" of \"" << cut.buffer << "\"");
    const ParseResult result = parse_single(line, 0);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.position, cut.length);
    EXPECT_EQ(bits_of(result.value), cut.bits);
  }
}

TEST(LexDecimal, DigitsAndExponent) {
  struct LexCase {
    std::string_view text;
    DecimalText expected;
  };
  const LexCase cases[] = {
      {"2.75", {false, 275000000000000000, -17, false, true, '\0', 4}},
      {"-1", {true, 100000000000000000, -17, true, true, '\0', 2}},
      {"+12%", {false, 120000000000000000, -16, true, true, '%', 4}},
      {"00012", {false, 120000000000000000, -16, true, true, '\0', 5}},
      {"0.000001234", {false, 123400000000000000, -23, false, true, '\0', 11}},
      {"1234567890123456789012", {false, 123456789012345678, 4, true, true, '\0', 22}},
      {"1.2345678901234567899", {false, 123456789012345678, -17, false, true, '\0', 21}},
      {"123456789012345678901234.5E-3", {false, 123456789012345678, 3, false, true, '\0', 29}},
      {"1E32767", {false, 100000000000000000, 314, false, true, '\0', 7}},
      {"1E-99999", {false, 100000000000000000, -346, false, true, '\0', 8}},
      {"1E297", {false, 100000000000000000, 280, false, true, '\0', 5}},
      {"1E-329", {false, 100000000000000000, -346, false, true, '\0', 6}},
      {"-0.00", {true, 0, 0, false, true, '\0', 5}},
      {"-E5#", {true, 0, 0, false, false, '#', 4}},
      {"", {false, 0, 0, false, false, '\0', 0}},
  };
  for (const LexCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "typed \"" << c.text << "\"");
    const DecimalText t = lex_decimal(c.text, 0);
    EXPECT_EQ(t.negative, c.expected.negative);
    EXPECT_EQ(t.digits, c.expected.digits);
    EXPECT_EQ(t.exponent, c.expected.exponent);
    EXPECT_EQ(t.whole, c.expected.whole);
    EXPECT_EQ(t.has_digit, c.expected.has_digit);
    EXPECT_EQ(t.suffix, c.expected.suffix);
    EXPECT_EQ(t.end, c.expected.end);
  }
}

// A sign, digits and one point up to the end of the line give the record
// that the same text with a blank after it gives, but for its end: the end
// of the line ends the number as the blank does. Random texts of those
// bytes cover the counts of kept, dropped and zero digits on both sides of
// the point.
TEST(LexDecimal, PlainFormReadsAsTheGeneralWay) {
  std::mt19937 random(7);
  const std::string_view alphabet = "0000123456789.";
  std::vector<std::string> texts = {"",  "-", "+", ".",  "-.", "0", "-0.00", "1234567890123456789012",
                                    "000000000000000000000.0000000000000000001", "9.999999999999999999999"};
  for (int i = 0; i < 20000; ++i) {
    std::string text = i % 3 == 0 ? "-" : i % 7 == 0 ? "+" : "";
    const auto length = random() % 30;
    for (std::size_t j = 0; j < length; ++j) text += alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(::testing::Message() << "typed \"" << text << "\"");
    const DecimalText plain = lex_decimal(text, 0);
    DecimalText general = lex_decimal(text + " ", 0);
    // A second point ends the number early, before the blank.
    if (general.end != text.size() + 1) continue;
    general.end = text.size();
    EXPECT_EQ(plain, general);
  }
}

// The limit of the double range, seen before the Single step: the largest
// double is 1.7976931348623157E308 and the limit lies at
// 1.797693134862315807...E308.
// Long runs of digits are read eight, sixteen and thirty-two bytes a step
// where they can be; a blank after every byte leaves them to the reading of
// one byte at a time, and must give the same record, its end at twice the
// place (less the blank after a suffix). Texts of up to 300 bytes: runs of digits and of zeros, a point,
// and what may follow a number.
TEST(LexDecimal, LongRunsReadAsOneByteAtATime) {
  std::mt19937 random(11);
  const auto below = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
  const std::string_view tails[] = {"", "E5", "D-12", "%", "x", ".5", "!", "1,2"};
  for (int round = 0; round < 3000; ++round) {
    std::string text = below(4) == 0 ? "-" : "";
    const unsigned before = below(4) == 0 ? 0 : below(150);
    for (unsigned i = 0; i < before; ++i) text += below(3) == 0 ? '0' : static_cast<char>('0' + below(10));
    if (below(3) != 0) {
      text += '.';
      const unsigned zeros = below(3) == 0 ? below(40) : 0;
      text += std::string(zeros, '0');
      const unsigned after = below(150);
      for (unsigned i = 0; i < after; ++i) text += static_cast<char>('0' + below(10));
    }
    text += tails[below(std::size(tails))];
    std::string spaced;
    for (const char c : text) (spaced += c) += ' ';
    SCOPED_TRACE(::testing::Message() << "typed \"" << text << "\"");
    const DecimalText t = lex_decimal(text, 0);
    const DecimalText u = lex_decimal(spaced, 0);
    EXPECT_EQ(t.negative, u.negative);
    EXPECT_EQ(t.digits, u.digits);
    EXPECT_EQ(t.exponent, u.exponent);
    EXPECT_EQ(t.whole, u.whole);
    EXPECT_EQ(t.has_digit, u.has_digit);
    EXPECT_EQ(t.suffix, u.suffix);
    // A suffix is taken without the blank after it.
    EXPECT_EQ(2 * t.end - (t.suffix != '\0' ? 1 : 0), u.end);
  }
}

TEST(DecimalValue, DoubleOverflowLimit) {
  struct ValueCase {
    std::string_view text;
    bool overflow;
    std::uint64_t bits;
  };
  const ValueCase cases[] = {
      {"1.7976931348623157E308", false, 0x7FEFFFFFFFFFFFFF},
      {"1.7976931348623158E308", false, 0x7FEFFFFFFFFFFFFF},
      {"-1.7976931348623158E308", false, 0xFFEFFFFFFFFFFFFF},
      {"1.7976931348623159E308", true, 0},
      {"2.2250738585072014E-308", false, 0x0010000000000000},  // the smallest normal
      {"4.9406564584124654E-324", false, 0x0000000000000001},  // the smallest subnormal
      {"2.4703282292062328E-324", false, 0x0000000000000001},  // just above half of it
      {"2.4703282292062327E-324", false, 0x0000000000000000},  // just below half of it
      {"-1E-330", false, 0x8000000000000000},
      {"-0", false, 0x0000000000000000},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "typed \"" << c.text << "\"");
    const double value = decimal_value(lex_decimal(c.text, 0));
    ASSERT_EQ(std::isinf(value), c.overflow);
    if (!c.overflow) {
      EXPECT_EQ(bits_of(value), c.bits) << std::hex << bits_of(value);
    }
  }
}

TEST(RoundToDouble, NormalSubnormalAndZero) {
  constexpr std::uint64_t top = std::uint64_t{1} << 63;
  struct RoundCase {
    const char* what;
    Extended x;
    std::uint64_t bits;
  };
  const RoundCase cases[] = {
      {"1", {top, extended_bias}, 0x3FF0000000000000},
      {"1 + 2^-53, a tie: to even", {top | 0x400, extended_bias}, 0x3FF0000000000000},
      {"1 + 2^-53 + 2^-63, above the tie", {top | 0x401, extended_bias}, 0x3FF0000000000001},
      {"1 + 3 * 2^-53, a tie: to even, up", {top | 0xC00, extended_bias}, 0x3FF0000000000002},
      {"1 + 2^-52 - 2^-63: up to 1 + 2^-52", {top | 0x7FF, extended_bias}, 0x3FF0000000000001},
      {"2 - 2^-53, a tie that carries into 2", {0xFFFFFFFFFFFFFC00, extended_bias}, 0x4000000000000000},
      {"the largest double", {0xFFFFFFFFFFFFF800, extended_bias + 1023}, 0x7FEFFFFFFFFFFFFF},
      {"just below the overflow limit", {0xFFFFFFFFFFFFFBFF, extended_bias + 1023}, 0x7FEFFFFFFFFFFFFF},
      {"2^-1022, the smallest normal", {top, extended_bias - 1022}, 0x0010000000000000},
      {"a subnormal tie that carries into 2^-1022",
       {0xFFFFFFFFFFFFF800, extended_bias - 1023}, 0x0010000000000000},
      {"the largest subnormal", {0xFFFFFFFFFFFFF000, extended_bias - 1023}, 0x000FFFFFFFFFFFFF},
      {"2^-1023 + 2^-1075, a tie at 52 bits: to even",
       {top | 0x800, extended_bias - 1023}, 0x0008000000000000},
      {"2^-1074, the smallest subnormal", {top, extended_bias - 1074}, 0x0000000000000001},
      {"3 * 2^-1075, a tie: to even, up", {0xC000000000000000, extended_bias - 1074}, 0x0000000000000002},
      {"2^-1075, a tie with zero: to even", {top, extended_bias - 1075}, 0x0000000000000000},
      {"2^-1075 + 2^-1138, above the tie", {top | 1, extended_bias - 1075}, 0x0000000000000001},
      {"just below 2^-1075", {0xFFFFFFFFFFFFFFFF, extended_bias - 1076}, 0x0000000000000000},
      {"far below", {top, extended_bias - 5000}, 0x0000000000000000},
  };
  for (const RoundCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(bits_of(round_to_double(c.x)), c.bits) << std::hex << bits_of(round_to_double(c.x));
  }
}

// ---------------------------------------------------------------------------
// Properties over random texts.
//
// Each random text is built from parts that fix M and q directly: up to 17
// significant digits (so no digit is dropped), a point somewhere among them
// or none, and an exponent. Two references judge the result:
//
// - The x87 reference (x86-64 only, where long double is the 80-bit
//   extended format rounding to 64 bits): the same steps in hardware
//   arithmetic, from the M and q of the parts: M times the table entries for
//   the octal digits of |q|, then the hardware rounding to double and to
//   float. Asserted equal, bit for bit (and in overflow), for every text.
// - strtod: the exact decimal value correctly rounded to double, then to
//   float. The scaled extended value is off the exact value by a few units
//   of its 64th bit, so the double may differ from strtod's by one unit
//   where the exact value lies that close to a tie between two doubles;
//   asserted: never more than one unit, and rarely (counted). The Single
//   agrees with strtod's rounded to float except when such a one-unit
//   difference falls on a tie between two Singles; asserted: rarely, and
//   there the x87 reference above has already confirmed the result.

struct RandomText {
  std::string typed;      // as a user might type it
  std::string canonical;  // the same number in a form strtod reads
  std::uint64_t digits;   // M
  int exponent;           // q
  bool negative;
};

// A random decimal text whose value has the decimal exponent
// `magnitude_exponent` (value = d.ddd... * 10^magnitude_exponent).
RandomText random_text(std::mt19937_64& random, int magnitude_exponent) {
  auto below = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random); };
  RandomText t;
  const int count = 1 + static_cast<int>(below(17));
  std::string digits(1, static_cast<char>('1' + below(9)));
  for (int i = 1; i < count; ++i) digits += static_cast<char>('0' + below(10));
  std::uint64_t m = 0;
  for (char c : digits) m = m * 10 + static_cast<std::uint64_t>(c - '0');
  for (int i = count; i < significant_digits; ++i) m *= 10;

  // Where the point stands: after `before` of the digits (none before the
  // first digit: zeros then stand after the point), or not written.
  const int before = static_cast<int>(below(static_cast<std::uint64_t>(count) + 1));
  const bool point_written = before < count || below(2) == 0;
  const int leading_zeros = before == 0 ? static_cast<int>(below(3)) : 0;
  const int written_exponent = magnitude_exponent - (before - 1) + leading_zeros;

  t.negative = below(3) == 0;
  t.digits = m;
  t.exponent = magnitude_exponent - (significant_digits - 1);

  std::string mantissa;
  if (before == 0) mantissa = std::string(1, '.') + std::string(static_cast<std::size_t>(leading_zeros), '0') + digits;
  else mantissa = digits.substr(0, static_cast<std::size_t>(before)) + (point_written ? "." : "") +
                  digits.substr(static_cast<std::size_t>(before));
  const std::string exponent_text = std::to_string(written_exponent);
  const char* const letters = "EeDd";
  const bool exponent_written = written_exponent != 0 || below(2) == 0;

  t.typed = (t.negative ? "-" : below(4) == 0 ? "+" : "") + mantissa;
  if (exponent_written) t.typed += std::string(1, letters[below(4)]) + exponent_text;
  if (below(8) == 0) t.typed = " " + t.typed + " ";
  t.canonical = (t.negative ? "-" : "") + mantissa + "e" + exponent_text;
  return t;
}

#if defined(__x86_64__) && LDBL_MANT_DIG == 64
constexpr bool have_x87_reference = true;

long double hardware_extended(Extended x) {
  return std::ldexp(static_cast<long double>(x.significand), x.exponent - extended_bias - 63);
}

// M * 10^q by the table entries, in 80-bit hardware arithmetic, then rounded
// to double by the hardware; nothing on double overflow.
std::optional<double> x87_double(std::uint64_t digits, int exponent, bool negative) {
  long double x = static_cast<long double>(digits);
  const int power = std::abs(exponent);
  const auto& table = exponent < 0 ? powers_down : powers_up;
  for (int place = 0; place < 3; ++place) {
    const int digit = (power >> (3 * place)) & 7;
    if (digit != 0) x *= hardware_extended(table[static_cast<std::size_t>(place * 7 + digit - 1)]);
  }
  if (x >= hardware_extended(double_overflow_limit)) return std::nullopt;
  const double magnitude = static_cast<double>(x);
  return negative ? -magnitude : magnitude;
}
#else
constexpr bool have_x87_reference = false;
std::optional<double> x87_double(std::uint64_t, int, bool) { return 0.0; }
#endif

// A double rounded to Single, or nothing on overflow.
std::optional<float> to_single(std::optional<double> value) {
  if (!value || std::fabs(*value) >= 0x1.ffffffp+127) return std::nullopt;
  return static_cast<float>(*value);
}

std::string show(std::optional<float> value) {
  if (!value) return "overflow";
  char text[32];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(bits_of(*value)));
  return text;
}

std::string show(std::optional<double> value) {
  if (!value) return "overflow";
  char text[32];
  std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(bits_of(*value)));
  return text;
}

long long units_apart(double a, double b) {
  // Both finite and of one sign: the bit patterns count the doubles between.
  return std::llabs(static_cast<long long>(bits_of(a)) - static_cast<long long>(bits_of(b)));
}

// Texts whose Single may be anything from zero through the subnormals to
// overflow.
TEST(ParseSingleProperty, RandomTextsAgainstReferences) {
  if (!have_x87_reference) GTEST_SKIP() << "needs the x87 80-bit long double";
  std::mt19937_64 random(20240611);
  constexpr int texts = 300000;
  int double_differs = 0;
  int single_differs = 0;
  for (int i = 0; i < texts; ++i) {
    const int magnitude_exponent = std::uniform_int_distribution<int>(-47, 38)(random);
    const RandomText t = random_text(random, magnitude_exponent);

    const DecimalText lexed = lex_decimal(t.typed, 0);
    ASSERT_EQ(lexed.digits, t.digits) << t.typed;
    ASSERT_EQ(lexed.exponent, t.exponent) << t.typed;
    ASSERT_EQ(lexed.end, t.typed.size()) << t.typed;

    const ParseResult result = parse_single(t.typed, 0);
    ASSERT_EQ(result.position, t.typed.size()) << t.typed;
    std::optional<float> ours;  // nothing for a value too large
    if (result.error == 0) ours = result.value;
    ASSERT_TRUE(result.error == 0 || result.error == error_overflow) << t.typed;

    const std::optional<float> x87 = to_single(x87_double(t.digits, t.exponent, t.negative));
    ASSERT_EQ(show(ours), show(x87)) << t.typed;

    const double exact = std::strtod(t.canonical.c_str(), nullptr);
    const std::optional<float> correct = to_single(exact);
    if (show(ours) != show(correct)) ++single_differs;
    const double value = decimal_value(lexed);
    if (!std::isinf(value) && value != exact) {
      ++double_differs;
      ASSERT_EQ(units_apart(value, exact), 1) << t.typed;
    }
  }
  std::printf("[          ] doubles one unit off strtod: %d, Singles off strtod's: %d, of %d texts\n",
              double_differs, single_differs, texts);
  EXPECT_LT(double_differs, texts / 100);
  EXPECT_LT(single_differs, texts / 10000);
}

// The double step alone over the whole double range, subnormals included.
TEST(ParseSingleProperty, RandomTextsAcrossTheDoubleRange) {
  if (!have_x87_reference) GTEST_SKIP() << "needs the x87 80-bit long double";
  std::mt19937_64 random(1968);
  constexpr int texts = 200000;
  int double_differs = 0;
  for (int i = 0; i < texts; ++i) {
    const int magnitude_exponent = std::uniform_int_distribution<int>(-324, 308)(random);
    const RandomText t = random_text(random, magnitude_exponent);
    const double decimal = decimal_value(lex_decimal(t.typed, 0));
    const std::optional<double> value = std::isinf(decimal) ? std::nullopt : std::optional<double>(decimal);
    ASSERT_EQ(show(value), show(x87_double(t.digits, t.exponent, t.negative))) << t.typed;

    const double exact = std::strtod(t.canonical.c_str(), nullptr);
    const std::optional<double> correct =
        std::isinf(exact) ? std::nullopt : std::optional<double>(exact);
    if (show(value) != show(correct)) {
      ++double_differs;
      ASSERT_TRUE(value && correct) << t.typed;
      ASSERT_EQ(units_apart(*value, *correct), 1) << t.typed;
    }
  }
  std::printf("[          ] doubles one unit off strtod: %d of %d texts\n", double_differs, texts);
  EXPECT_LT(double_differs, texts / 100);
}

// Nine significant digits name every Single, and lie far from every tie
// between two Singles, so they must read back as the same Single.
TEST(ParseSingleProperty, NineDigitsReadBackAsTheSameSingle) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    const auto bits = static_cast<std::uint32_t>(random());
    const float value = std::bit_cast<float>(bits);
    if (!std::isfinite(value) || value == 0.0f) continue;
    char text[32];
    std::snprintf(text, sizeof text, "%.8E", static_cast<double>(value));
    const ParseResult result = parse_single(text, 0);
    ASSERT_EQ(result.error, 0) << text;
    ASSERT_EQ(bits_of(result.value), bits) << text;
  }
}

}  // namespace
}  // namespace quilby

// A Single's screen text, and that text read back: the text is the exact
// value rounded to 7 digits (the reference); read back whole, it gives the
// Single that the x87 reference reader gives, within half a unit of the
// seventh digit of the original plus half a unit in the last place of the
// result. (Not always one with the same text: a Single does not always keep
// 7 digits, near 9.999999E+27 for one.)
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/number_parse.h"
#include "console/number_text.h"
#include "verify/format_reference.h"
#include "verify/parse_reference.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quilby::reference::use_extended_precision();
  return 0;
}

namespace {

[[noreturn]] void fail(std::uint32_t bits, const char* what, std::string_view text) {
  std::fprintf(stderr, "Single %08X, text \"%.*s\": %s\n", bits, static_cast<int>(text.size()),
               text.data(), what);
  std::abort();
}

// The unit of the 7th significant digit of the text's value.
long double seventh_digit_unit(float value) {
  const quilby::DecimalDigits digits = quilby::rounded_digits(quilby::to_decimal_digits(value), 7);
  return std::pow(10.0L, digits.point - 7);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::uint32_t bits = 0;
  std::memcpy(&bits, data, 4);
  const float value = std::bit_cast<float>(bits);
  const quilby::NumberText text = quilby::format_single(value);
  const std::string expected = quilby::reference::format_single_text(bits);
  if (text.view() != expected) fail(bits, ("the exact text is " + expected).c_str(), text.view());
  if (!std::isfinite(value)) return 0;

  const quilby::ParseResult back = quilby::parse_single(text.view(), 0);
  if (back.error != 0 || back.position != text.length) fail(bits, "does not read back whole", text.view());
  const auto back_bits = std::bit_cast<std::uint32_t>(back.value);
  if (back_bits != quilby::reference::parse_single_value(text.view(), 0).bits) {
    fail(bits, "reads back unlike the reference reader", text.view());
  }
  // Both Singles are exact as long doubles, and so is their difference.
  const long double difference = std::fabs(static_cast<long double>(back.value) - value);
  const long double half_ulp =
      (std::nextafter(std::fabs(back.value), INFINITY) - std::fabs(back.value)) / 2.0L;
  if (difference > seventh_digit_unit(value) / 2 * (1 + 1e-15L) + half_ulp) {
    fail(bits, "reads back too far from the original", text.view());
  }
  return 0;
}

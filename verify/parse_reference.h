// An independent reference for reading a typed number into a Single: its
// own reading of the decimal and radix forms, and the arithmetic done on the
// x87 unit in its 80-bit extended format (64-bit significand, round to
// nearest), with its own tables of powers of ten taken from long double
// literals. It shares no code with the program's software arithmetic.
//
// Only for x86 targets, where long double is the x87 extended format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quilby::reference {

struct ParsedSingle {
  std::uint32_t bits = 0;   // the Single; 0 on an error
  std::size_t end = 0;      // after the number and its suffix
  int error = 0;            // 0, 6 (overflow) or 13 (type mismatch)

  friend bool operator==(const ParsedSingle&, const ParsedSingle&) = default;
};

// Sets the calling thread's x87 unit to a 64-bit significand and rounding to
// nearest. Every thread that calls parse_single_value must have done so.
void use_extended_precision();

ParsedSingle parse_single_value(std::string_view line, std::size_t position);

// The nearest extended value to 10^power (-320 <= power <= 320) as the x87
// unit holds it: the 64-bit significand and the biased exponent.
struct ExtendedBits {
  std::uint64_t significand = 0;
  int biased_exponent = 0;
  friend bool operator==(ExtendedBits, ExtendedBits) = default;
};
// The table entry for one octal digit (1..7) of a place (0, 1, 2) of the
// decimal exponent, upward or downward, as the reference holds it.
ExtendedBits table_entry(int place, int digit, bool downward);

}  // namespace quilby::reference

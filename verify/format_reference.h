// An independent reference for the screen text of a Single: the exact
// decimal value of the Single, rounded by hand to 7 significant digits (an
// exact half away from zero), then laid out by the notation rules. It shares
// no code with the program's scaling conversion.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quilby::reference {

// The text that a Single with these bits must show: 2 to 13 characters.
// Every NaN other than the indefinite one (0xFFC00000) shows as a NaN,
// signalling ones included.
std::string format_single_text(std::uint32_t bits);

// The exact decimal digits of a finite nonzero Single's magnitude, without
// trailing zeros, and the point: value = 0.d1d2...dn * 10^point.
struct ExactDecimal {
  std::array<char, 120> digits{};
  int count = 0;
  int point = 0;
};
ExactDecimal exact_decimal(std::uint32_t bits);

}  // namespace quilby::reference

// The 80-bit extended format of the number conversions, done in software so
// that every processor gives the same digits: a 64-bit significand with an
// explicit leading bit and a 15-bit exponent biased by 16383. Products are
// rounded to 64 significand bits, to nearest with ties to even.
#pragma once

#include <array>
#include <cstdint>

namespace quilby {

inline constexpr int extended_bias = 16383;

// value = significand * 2^(exponent - extended_bias - 63); the top bit of the
// significand is set for every nonzero value.
struct Extended {
  std::uint64_t significand = 0;
  int exponent = 0;

  friend constexpr bool operator==(Extended, Extended) = default;
};

// Normalises a nonzero 64-bit integer into the extended format (exact).
Extended extended_from_integer(std::uint64_t value);

// The product a * b rounded to nearest, ties to even. Both are normalised
// and nonzero.
Extended multiply(Extended a, Extended b);

// a >= b, for normalised nonzero values.
bool not_less(Extended a, Extended b);

// The powers of ten used to scale, each the extended value nearest to the
// power: 10^1..10^7, then 10^8..10^56 in steps of 8, then 10^64..10^320 in
// steps of 64, one entry per octal digit of the decimal exponent.
inline constexpr int powers_count = 19;
extern const std::array<Extended, powers_count> powers_up;
extern const std::array<Extended, powers_count> powers_down;

// Multiplies x by 10^power or 10^-power (0 <= power < 384): the octal
// digits of power, lowest first, each pick one table entry; digits that are
// 0 are skipped.
Extended scale_by_power_of_ten(Extended x, int power, bool downward);

}  // namespace quilby

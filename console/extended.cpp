#include "console/extended.h"

#include <array>
#include <cassert>
#include <cstddef>

namespace quilby {

bool not_less(Extended a, Extended b) {
  if (a.exponent != b.exponent) return a.exponent > b.exponent;
  return a.significand >= b.significand;
}

namespace {

// The steps of the two lower octal digits of one direction, each digit's
// entry at its value: 1 for a digit 0, whose product is exact, so that a
// multiplication by it gives the bits of skipping the digit. 10^0..10^7,
// then 10^0, 10^8, ... 10^56.
struct Steps {
  std::array<Extended, 8> units;
  std::array<Extended, 8> eights;
};

constexpr Extended one = {std::uint64_t{1} << 63, extended_bias};

constexpr Steps steps_of(const std::array<Extended, powers_count>& table) {
  Steps steps{};
  steps.units[0] = steps.eights[0] = one;
  for (std::size_t digit = 1; digit < 8; ++digit) {
    steps.units[digit] = table[digit - 1];
    steps.eights[digit] = table[7 + digit - 1];
  }
  return steps;
}

constexpr Steps steps_up = steps_of(powers_up);
constexpr Steps steps_down = steps_of(powers_down);

}  // namespace

// The two lower digits are always multiplied, by 1 where they are 0:
// whether a digit is 0 is as good as random, and a missed branch costs
// more than a product. The third is rarely other than 0.
Extended scale_by_power_of_ten(Extended x, int power, bool downward) {
  assert(power >= 0 && power < 384);
  const Steps& steps = downward ? steps_down : steps_up;
  const auto digits = static_cast<std::size_t>(power);
  x = multiply(x, steps.units[digits & 7]);
  x = multiply(x, steps.eights[(digits >> 3) & 7]);
  if (digits >= 64) x = multiply(x, (downward ? powers_down : powers_up)[14 + (digits >> 6) - 1]);
  return x;
}

}  // namespace quilby

/*
 * Orders normalised extended values by exponent, then significand, and scales them by a power of
 * ten in at most three rounded products.
 */
#include "console/extended.h"

#include <cassert>

namespace quilby {

bool not_less(Extended a, Extended b) {
  if (a.exponent != b.exponent) return a.exponent > b.exponent;
  return a.significand >= b.significand;
}

Extended scale_by_power_of_ten(Extended x, int power, bool downward) {
  // A power of 384 would have top digit 6 and index entry 19, one past the table's end.
  assert(power >= 0 && power < 384);
  const auto& table = downward ? powers_down : powers_up;
  const int digits[3] = {power & 7, (power >> 3) & 7, power >> 6};
  for (int place = 0; place < 3; ++place) {
    if (digits[place] != 0) {
      // Power 300 has digits 4, 5, 4, lowest first: entries 3, 11 and 17, which are 1e4, 1e40 and
      // 1e256 going up.
      x = multiply(x, table[static_cast<std::size_t>(place * 7 + digits[place] - 1)]);
    }
  }
  return x;
}

}  // namespace quilby

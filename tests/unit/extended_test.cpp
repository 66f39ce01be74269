#include "console/extended.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace quilby {
namespace {

// A small exact unsigned integer, enough to hold 10^320 * 2^64: 32-bit limbs,
// lowest first, no leading zero limbs.
class BigUnsigned {
 public:
  explicit BigUnsigned(std::uint64_t value) {
    for (; value != 0; value >>= 32) limbs_.push_back(static_cast<std::uint32_t>(value));
  }

  static BigUnsigned power_of_ten(int power) {
    BigUnsigned result(1);
    for (int i = 0; i < power; ++i) result.multiply_small(10);
    return result;
  }

  void multiply_small(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  BigUnsigned times(const BigUnsigned& other) const {
    BigUnsigned result(0);
    result.limbs_.assign(limbs_.size() + other.limbs_.size(), 0);
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < other.limbs_.size(); ++j) {
        const std::uint64_t sum =
            std::uint64_t{limbs_[i]} * other.limbs_[j] + result.limbs_[i + j] + carry;
        result.limbs_[i + j] = static_cast<std::uint32_t>(sum);
        carry = sum >> 32;
      }
      result.limbs_[i + other.limbs_.size()] = static_cast<std::uint32_t>(carry);
    }
    result.trim();
    return result;
  }

  BigUnsigned shifted_left(int bits) const {
    BigUnsigned result(0);
    result.limbs_.assign(static_cast<std::size_t>(bits / 32), 0);
    const int within = bits % 32;
    std::uint32_t carry = 0;
    for (const std::uint32_t limb : limbs_) {
      result.limbs_.push_back(within == 0 ? limb : (limb << within) | carry);
      carry = within == 0 ? 0 : limb >> (32 - within);
    }
    result.limbs_.push_back(carry);
    result.trim();
    return result;
  }

  // |a - b|
  friend BigUnsigned distance(const BigUnsigned& a, const BigUnsigned& b) {
    const bool a_larger = !(a < b);
    const BigUnsigned& larger = a_larger ? a : b;
    const BigUnsigned& smaller = a_larger ? b : a;
    BigUnsigned result = larger;
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < result.limbs_.size(); ++i) {
      std::int64_t difference = std::int64_t{result.limbs_[i]} - borrow -
                                (i < smaller.limbs_.size() ? std::int64_t{smaller.limbs_[i]} : 0);
      borrow = difference < 0 ? 1 : 0;
      if (difference < 0) difference += std::int64_t{1} << 32;
      result.limbs_[i] = static_cast<std::uint32_t>(difference);
    }
    result.trim();
    return result;
  }

  friend bool operator<(const BigUnsigned& a, const BigUnsigned& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size();
    return std::lexicographical_compare(a.limbs_.rbegin(), a.limbs_.rend(), b.limbs_.rbegin(),
                                        b.limbs_.rend());
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  std::vector<std::uint32_t> limbs_;
};

constexpr std::uint64_t top_bit = std::uint64_t{1} << 63;

// Whether x, scaled to the integer `scaled_x`, is nearer to the target
// `scaled_target` than both of its extended neighbours, `scaled_ulp` being
// the spacing above x. Below a significand of 2^63 the spacing halves.
bool is_nearest(Extended x, const BigUnsigned& scaled_x, const BigUnsigned& scaled_target,
                const BigUnsigned& scaled_ulp) {
  const BigUnsigned twice_distance = distance(scaled_x, scaled_target).shifted_left(1);
  if (scaled_x < scaled_target || x.significand != top_bit) return twice_distance < scaled_ulp;
  return twice_distance.shifted_left(1) < scaled_ulp;
}

const int table_powers[powers_count] = {1,  2,  3,  4,  5,  6,   7,   8,   16,  24,
                                        32, 40, 48, 56, 64, 128, 192, 256, 320};

TEST(PowersOfTen, EachUpwardEntryIsTheNearestExtendedValue) {
  for (std::size_t i = 0; i < powers_count; ++i) {
    const int power = table_powers[i];
    SCOPED_TRACE("10^" + std::to_string(power));
    const Extended x = powers_up[i];
    ASSERT_NE(x.significand & top_bit, 0u);
    // x = significand * 2^q; scale both sides by 2^extra so that all are integers.
    const int q = x.exponent - extended_bias - 63;
    const int extra = std::max(0, -q);
    EXPECT_TRUE(is_nearest(x, BigUnsigned(x.significand).shifted_left(q + extra),
                           BigUnsigned::power_of_ten(power).shifted_left(extra),
                           BigUnsigned(1).shifted_left(q + extra)));
  }
}

TEST(PowersOfTen, EachDownwardEntryIsTheNearestExtendedValue) {
  for (std::size_t i = 0; i < powers_count; ++i) {
    const int power = table_powers[i];
    SCOPED_TRACE("10^-" + std::to_string(power));
    const Extended x = powers_down[i];
    ASSERT_NE(x.significand & top_bit, 0u);
    // x = significand * 2^q with q < 0; scale both sides by 10^power * 2^-q.
    const int q = x.exponent - extended_bias - 63;
    ASSERT_LT(q, 0);
    const BigUnsigned ten_to_power = BigUnsigned::power_of_ten(power);
    EXPECT_TRUE(is_nearest(x, BigUnsigned(x.significand).times(ten_to_power),
                           BigUnsigned(1).shifted_left(-q), ten_to_power));
  }
}

// The exact check above itself: it refuses a neighbour of a correct entry.
TEST(PowersOfTen, NearestCheckRefusesTheNeighbours) {
  const Extended tenth = powers_down[0];  // 0.1 rounded up
  const BigUnsigned ten(10);
  const BigUnsigned target = BigUnsigned(1).shifted_left(67);
  const BigUnsigned ulp = ten;
  for (const std::uint64_t significand : {tenth.significand - 1, tenth.significand + 1}) {
    SCOPED_TRACE(significand);
    const Extended neighbour{significand, tenth.exponent};
    EXPECT_FALSE(is_nearest(neighbour, BigUnsigned(significand).times(ten), target, ulp));
  }
  EXPECT_TRUE(is_nearest(tenth, BigUnsigned(tenth.significand).times(ten), target, ulp));
}

TEST(Multiply, RoundsToNearestTiesToEven) {
  struct Case {
    const char* name;
    Extended a, b, product;
  };
  const int one = extended_bias;  // exponent of values in [1, 2)
  const Case cases[] = {
      // (1 + 2^-63)^2 = 1 + 2^-62 + 2^-126: the rest is below half.
      {"below half", {0x8000000000000001, one}, {0x8000000000000001, one},
       {0x8000000000000002, one}},
      // 1.5 * (1 + 2^-63) = 1.5 + 1.5 * 2^-63: a tie, up to the even significand.
      {"tie up to even", {0xC000000000000000, one}, {0x8000000000000001, one},
       {0xC000000000000002, one}},
      // 1.5 * (1 + 3 * 2^-63) = 1.5 + 4.5 * 2^-63: a tie, down to the even one.
      {"tie down to even", {0xC000000000000000, one}, {0x8000000000000003, one},
       {0xC000000000000004, one}},
      // Just above a tie rounds up, to an odd significand.
      {"above half", {0xC000000000000001, one}, {0x8000000000000001, one},
       {0xC000000000000003, one}},
      // (2 - 2^-62) * (1 + 2^-63) = 2 - 2^-125: rounding up carries out of
      // the top bit into the next exponent.
      {"carry out of the top bit", {0xFFFFFFFFFFFFFFFE, one}, {0x8000000000000001, one},
       {0x8000000000000000, one + 1}},
      // 1.5 * 1.5 = 2.25: the product has its top bit one place higher.
      {"product of 2 or more", {0xC000000000000000, one}, {0xC000000000000000, one},
       {0x9000000000000000, one + 1}},
      // 1.5 * (1.5 + 2^-62) = 2.25 + 1.5 * 2^-62, and 1.5 * (1.5 + 6 * 2^-63)
      // = 2.25 + 9 * 2^-63: ties from 2 on, where the unit is 2^-62, up to
      // the even significand and down to it.
      {"tie from 2 on, up to even", {0xC000000000000000, one}, {0xC000000000000002, one},
       {0x9000000000000002, one + 1}},
      {"tie from 2 on, down to even", {0xC000000000000000, one}, {0xC000000000000006, one},
       {0x9000000000000004, one + 1}},
      // 10 * 0.1 (rounded up by 0.2 * 2^-67) = 1 + 2^-66, which rounds to 1.
      {"ten times a tenth", powers_up[0], powers_down[0], {top_bit, one}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Extended product = multiply(c.a, c.b);
    EXPECT_EQ(product.significand, c.product.significand);
    EXPECT_EQ(product.exponent, c.product.exponent);
  }
}

// Every power of ten in both directions gives the products of the table
// entries of its nonzero octal digits, lowest first, and nothing else: a
// digit 0 leaves the bits alone, also on significands whose products round
// up, down and at ties.
TEST(ScaleByPowerOfTen, TheProductsOfTheNonzeroOctalDigits) {
  const Extended values[] = {{top_bit, extended_bias},
                             {0xFFFFFFFFFFFFFFFF, extended_bias + 20},
                             {0xC000000000000001, extended_bias - 3},
                             {0x9E3779B97F4A7C15, extended_bias + 59}};
  for (const Extended x : values) {
    for (const bool downward : {false, true}) {
      for (int power = 0; power < 384; ++power) {
        SCOPED_TRACE(::testing::Message() << "10^" << (downward ? "-" : "") << power << " of " << std::hex
                                          << x.significand);
        const auto& table = downward ? powers_down : powers_up;
        Extended expected = x;
        const int digits[3] = {power & 7, (power >> 3) & 7, power >> 6};
        for (int place = 0; place < 3; ++place) {
          if (digits[place] != 0) {
            expected = multiply(expected, table[static_cast<std::size_t>(place * 7 + digits[place] - 1)]);
          }
        }
        ASSERT_EQ(scale_by_power_of_ten(x, power, downward), expected);
      }
    }
  }
}

}  // namespace
}  // namespace quilby

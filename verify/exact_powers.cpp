#include "verify/exact_powers.h"

#include <cassert>
#include <cstdint>
#include <vector>

namespace quilby::reference {

namespace {

constexpr int extended_bias = 16383;

// A whole number as bits, lowest first: slow and simple.
using Bits = std::vector<bool>;

Bits times_ten(const Bits& a) {
  // 10a = 8a + 2a
  Bits sum;
  int carry = 0;
  const std::size_t n = a.size() + 4;
  for (std::size_t i = 0; i < n; ++i) {
    const int eight = i >= 3 && i - 3 < a.size() ? a[i - 3] : 0;
    const int two = i >= 1 && i - 1 < a.size() ? a[i - 1] : 0;
    const int s = eight + two + carry;
    sum.push_back((s & 1) != 0);
    carry = s >> 1;
  }
  while (!sum.empty() && !sum.back()) sum.pop_back();
  return sum;
}

bool not_below(const Bits& a, const Bits& b) {  // a >= b, both without leading zeros
  if (a.size() != b.size()) return a.size() > b.size();
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i];
  }
  return true;
}

void subtract(Bits& a, const Bits& b) {  // a -= b, a >= b
  int borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    int d = static_cast<int>(a[i]) - (i < b.size() ? static_cast<int>(b[i]) : 0) - borrow;
    borrow = d < 0 ? 1 : 0;
    a[i] = ((d + 2) & 1) != 0;
  }
  while (!a.empty() && !a.back()) a.pop_back();
}

Bits power_of_ten(int n) {
  Bits p{true};
  for (int i = 0; i < n; ++i) p = times_ten(p);
  return p;
}

}  // namespace

ExtendedBits nearest_extended_power(int power) {
  assert(power >= -400 && power <= 400);
  const int n = power < 0 ? -power : power;
  const Bits ten_n = power_of_ten(n);
  const int length = static_cast<int>(ten_n.size());  // 2^(length-1) <= 10^n < 2^length
  ExtendedBits result;
  if (power >= 0) {
    // The top 64 bits, rounded by the bits below them.
    std::uint64_t top = 0;
    for (int i = 0; i < 64; ++i) {
      const int bit = length - 1 - i;
      top = (top << 1) | (bit >= 0 && ten_n[static_cast<std::size_t>(bit)] ? 1u : 0u);
    }
    const int below = length - 64;
    if (below > 0) {
      const bool half = ten_n[static_cast<std::size_t>(below - 1)];
      bool rest = false;
      for (int i = 0; i < below - 1; ++i) rest = rest || ten_n[static_cast<std::size_t>(i)];
      assert(!half || rest || power == 0);
      if (half && (rest || (top & 1) != 0)) ++top;
    }
    result.significand = top;
    result.biased_exponent = extended_bias + length - 1;
    if (top == 0) {  // carried out of the top bit
      result.significand = std::uint64_t{1} << 63;
      ++result.biased_exponent;
    }
    return result;
  }
  // 2^(length + 63) / 10^n lies in (2^63, 2^64): long division, bit by bit.
  Bits remainder;
  std::uint64_t quotient = 0;
  for (int bit = length + 63; bit >= 0; --bit) {
    remainder.insert(remainder.begin(), bit == length + 63);
    while (!remainder.empty() && !remainder.back()) remainder.pop_back();
    quotient <<= 1;
    if (not_below(remainder, ten_n)) {
      subtract(remainder, ten_n);
      quotient |= 1;
    }
  }
  // Round by comparing twice the remainder with the divisor.
  Bits twice = remainder;
  twice.insert(twice.begin(), false);
  while (!twice.empty() && !twice.back()) twice.pop_back();
  if (not_below(twice, ten_n)) ++quotient;
  result.significand = quotient;
  result.biased_exponent = extended_bias - length;
  if (quotient == 0) {
    result.significand = std::uint64_t{1} << 63;
    ++result.biased_exponent;
  }
  return result;
}

}  // namespace quilby::reference

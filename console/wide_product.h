// The full 128-bit product of two 64-bit numbers, for the number
// conversions. Compilers with a 128-bit integer get it in one multiply; on
// the others (32-bit targets), and when QUILBY_PORTABLE_WIDE is defined, it
// is put together from four products of 32-bit halves.
#pragma once

#include <cstdint>

#if defined(__SIZEOF_INT128__) && !defined(QUILBY_PORTABLE_WIDE)
#define QUILBY_NATIVE_WIDE 1
#endif

namespace quilby {

// high * 2^64 + low.
struct WideProduct {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  friend constexpr bool operator==(WideProduct, WideProduct) = default;
};

// From 32-bit halves: a * b = ah*bh * 2^64 + (ah*bl + al*bh) * 2^32 + al*bl.
// No partial sum overflows: each product is below 2^64 - 2^33 + 1, and each
// sum adds two numbers below 2^32 to it.
constexpr WideProduct portable_wide_product(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t half_mask = 0xFFFF'FFFF;
  const std::uint64_t a_low = a & half_mask;
  const std::uint64_t a_high = a >> 32;
  const std::uint64_t b_low = b & half_mask;
  const std::uint64_t b_high = b >> 32;
  const std::uint64_t low_low = a_low * b_low;
  const std::uint64_t high_low = a_high * b_low;
  const std::uint64_t low_high = a_low * b_high;
  const std::uint64_t high_high = a_high * b_high;
  const std::uint64_t middle = (low_low >> 32) + (high_low & half_mask) + low_high;
  return {high_high + (high_low >> 32) + (middle >> 32), (middle << 32) | (low_low & half_mask)};
}

constexpr WideProduct wide_product(std::uint64_t a, std::uint64_t b) {
#ifdef QUILBY_NATIVE_WIDE
  __extension__ using u128 = unsigned __int128;
  const u128 product = static_cast<u128>(a) * b;
  return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
#else
  return portable_wide_product(a, b);
#endif
}

}  // namespace quilby

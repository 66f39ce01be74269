// The 80-bit extended format of the number conversions, done in software so
// that every processor gives the same digits: a 64-bit significand with an
// explicit leading bit and a 15-bit exponent biased by 16383. Products are
// rounded to 64 significand bits, to nearest with ties to even.
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>

#include "console/wide_product.h"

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
constexpr Extended extended_from_integer(std::uint64_t value) {
  assert(value != 0);
  const int shift = std::countl_zero(value);
  return {value << shift, extended_bias + 63 - shift};
}

// The product a * b rounded to nearest, ties to even. Both are normalised
// and nonzero. Without a branch on the bits: the scalings run it two or
// three times a number, and whether a product rounds up is as good as
// random.
constexpr Extended multiply(Extended a, Extended b) {
  assert(a.significand >> 63 && b.significand >> 63);
  const WideProduct product = wide_product(a.significand, b.significand);
  // The product of two significands in [2^63, 2^64) lies in [2^126, 2^128):
  // its top 64 bits are the significand, or the 64 bits one place lower
  // (shift 1). Shifted by a number rather than chosen, as which it is
  // depends on the digits.
  const auto shift = static_cast<unsigned>(1 - (product.high >> 63));
  const int exponent = a.exponent + b.exponent - extended_bias + 1 - static_cast<int>(shift);
  const std::uint64_t significand = (product.high << shift) | ((product.low >> 63) & shift);
  // The bits below the significand, moved up so that half a unit of its
  // last place is 2^63: above it rounds up, and so does a tie to an odd
  // significand.
  const std::uint64_t rest = product.low << shift;
  const std::uint64_t half = std::uint64_t{1} << 63;
  const std::uint64_t rounded = significand + (rest > half - (significand & 1) ? 1 : 0);
  // A carry out of the top bit leaves 0: the significand is then 2^63 of
  // the next exponent.
  const bool carried = rounded == 0;
  return {rounded | (carried ? half : 0), exponent + (carried ? 1 : 0)};
}

// a >= b, for normalised nonzero values.
bool not_less(Extended a, Extended b);

// The powers of ten used to scale, each the extended value nearest to the
// power: 10^1..10^7, then 10^8..10^56 in steps of 8, then 10^64..10^320 in
// steps of 64, one entry per octal digit of the decimal exponent.
inline constexpr int powers_count = 19;
inline constexpr std::array<Extended, powers_count> powers_up = {{
    {0xA000000000000000, 16386},  // 1e1
    {0xC800000000000000, 16389},  // 1e2
    {0xFA00000000000000, 16392},  // 1e3
    {0x9C40000000000000, 16396},  // 1e4
    {0xC350000000000000, 16399},  // 1e5
    {0xF424000000000000, 16402},  // 1e6
    {0x9896800000000000, 16406},  // 1e7
    {0xBEBC200000000000, 16409},  // 1e8
    {0x8E1BC9BF04000000, 16436},  // 1e16
    {0xD3C21BCECCEDA100, 16462},  // 1e24
    {0x9DC5ADA82B70B59E, 16489},  // 1e32
    {0xEB194F8E1AE525FD, 16515},  // 1e40
    {0xAF298D050E4395D7, 16542},  // 1e48
    {0x82818F1281ED44A0, 16569},  // 1e56
    {0xC2781F49FFCFA6D5, 16595},  // 1e64
    {0x93BA47C980E98CE0, 16808},  // 1e128
    {0xE070F78D3927556B, 17020},  // 1e192
    {0xAA7EEBFB9DF9DE8E, 17233},  // 1e256
    {0x81842F29F2CCE376, 17446},  // 1e320
}};
inline constexpr std::array<Extended, powers_count> powers_down = {{
    {0xCCCCCCCCCCCCCCCD, 16379},  // 1e-1
    {0xA3D70A3D70A3D70A, 16376},  // 1e-2
    {0x83126E978D4FDF3B, 16373},  // 1e-3
    {0xD1B71758E219652C, 16369},  // 1e-4
    {0xA7C5AC471B478423, 16366},  // 1e-5
    {0x8637BD05AF6C69B6, 16363},  // 1e-6
    {0xD6BF94D5E57A42BC, 16359},  // 1e-7
    {0xABCC77118461CEFD, 16356},  // 1e-8
    {0xE69594BEC44DE15B, 16329},  // 1e-16
    {0x9ABE14CD44753B53, 16303},  // 1e-24
    {0xCFB11EAD453994BA, 16276},  // 1e-32
    {0x8B61313BBABCE2C6, 16250},  // 1e-40
    {0xBB127C53B17EC159, 16223},  // 1e-48
    {0xFB158592BE068D2F, 16196},  // 1e-56
    {0xA87FEA27A539E9A5, 16170},  // 1e-64
    {0xDDD0467C64BCE4A1, 15957},  // 1e-128
    {0x91FF83775423CC06, 15745},  // 1e-192
    {0xC0314325637A193A, 15532},  // 1e-256
    {0xFD00B897478238D1, 15319},  // 1e-320
}};

// Multiplies x by 10^power or 10^-power (0 <= power < 384): the octal
// digits of power, lowest first, each pick one table entry; a digit 0
// changes nothing.
Extended scale_by_power_of_ten(Extended x, int power, bool downward);

}  // namespace quilby

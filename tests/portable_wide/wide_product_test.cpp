// The 128-bit product from 32-bit halves, as 32-bit targets build it: over
// 2^24 operand pairs against a product in 16-bit digits done by hand and,
// where the compiler has a 128-bit integer, against that.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "console/wide_product.h"

// This program tests the conversions as built with the portable products.
#ifdef QUILBY_NATIVE_WIDE
#error "the portable-wide tests must be built with QUILBY_PORTABLE_WIDE"
#endif

namespace quilby {
namespace {

// Long multiplication in base 2^16: four digits times four digits, each
// column summed with its carry. Shares nothing with the product under test.
WideProduct product_by_hand(std::uint64_t a, std::uint64_t b) {
  std::array<std::uint64_t, 8> columns{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      columns[static_cast<std::size_t>(i + j)] += ((a >> (16 * i)) & 0xFFFF) * ((b >> (16 * j)) & 0xFFFF);
    }
  }
  std::array<std::uint64_t, 8> digits{};
  std::uint64_t carry = 0;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const std::uint64_t sum = columns[k] + carry;
    digits[k] = sum & 0xFFFF;
    carry = sum >> 16;
  }
  EXPECT_EQ(carry, 0u);
  WideProduct p;
  for (int k = 3; k >= 0; --k) {
    p.low = (p.low << 16) | digits[static_cast<std::size_t>(k)];
    p.high = (p.high << 16) | digits[static_cast<std::size_t>(k + 4)];
  }
  return p;
}

std::uint64_t splitmix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E37'79B9'7F4A'7C15);
  z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9;
  z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EB;
  return z ^ (z >> 31);
}

// Operands whose halves sit at the edges where the partial sums carry.
std::vector<std::uint64_t> edge_operands() {
  std::vector<std::uint64_t> values = {0, 1, 2, 3};
  for (const std::uint64_t half : {0x0ull, 0x1ull, 0x7FFF'FFFFull, 0x8000'0000ull, 0xFFFF'FFFEull,
                                   0xFFFF'FFFFull}) {
    for (const std::uint64_t other : {0x0ull, 0x1ull, 0x8000'0000ull, 0xFFFF'FFFFull}) {
      values.push_back((half << 32) | other);
      values.push_back((other << 32) | half);
    }
  }
  for (int bit = 0; bit < 64; ++bit) {
    values.push_back(std::uint64_t{1} << bit);
    values.push_back(~(std::uint64_t{1} << bit));
  }
  return values;
}

struct Pair {
  std::uint64_t a;
  std::uint64_t b;
};

// Every pair of edge operands, then random pairs, some with long runs of
// ones, up to 2^24 pairs.
std::vector<Pair> sweep_pairs() {
  const std::vector<std::uint64_t> edges = edge_operands();
  std::vector<Pair> pairs;
  constexpr std::size_t total = std::size_t{1} << 24;
  pairs.reserve(total);
  for (const std::uint64_t a : edges) {
    for (const std::uint64_t b : edges) pairs.push_back({a, b});
  }
  std::uint64_t state = 0x5157'4C42'5957'4944;
  while (pairs.size() < total) {
    std::uint64_t a = splitmix(state);
    std::uint64_t b = splitmix(state);
    const std::uint64_t shape = splitmix(state);
    if (shape & 1) a |= splitmix(state) | splitmix(state);  // mostly ones
    if (shape & 2) b |= splitmix(state) | splitmix(state);
    if (shape & 4) a >>= shape >> 58;                        // shorter operands
    if (shape & 8) b >>= (shape >> 52) & 63;
    pairs.push_back({a, b});
  }
  return pairs;
}

TEST(PortableWideProduct, MatchesTheProductByHandOverTheSweep) {
  std::size_t mismatches = 0;
  for (const Pair& p : sweep_pairs()) {
    const WideProduct product = portable_wide_product(p.a, p.b);
    if (product != product_by_hand(p.a, p.b) && ++mismatches <= 10) {
      ADD_FAILURE() << std::hex << p.a << " * " << p.b << " gave " << product.high << ' '
                    << product.low;
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

#ifdef __SIZEOF_INT128__
TEST(PortableWideProduct, MatchesTheNativeProductOverTheSweep) {
  __extension__ using u128 = unsigned __int128;
  std::size_t mismatches = 0;
  for (const Pair& p : sweep_pairs()) {
    const u128 native = static_cast<u128>(p.a) * p.b;
    const WideProduct expected{static_cast<std::uint64_t>(native >> 64),
                               static_cast<std::uint64_t>(native)};
    if (portable_wide_product(p.a, p.b) != expected && ++mismatches <= 10) {
      ADD_FAILURE() << std::hex << p.a << " * " << p.b;
    }
  }
  EXPECT_EQ(mismatches, 0u);
}
#endif

// The tables of the conversions are built with it at compile time.
static_assert(portable_wide_product(0xFFFF'FFFF'FFFF'FFFF, 2) == WideProduct{1, 0xFFFF'FFFF'FFFF'FFFE});
static_assert(portable_wide_product(std::uint64_t{1} << 63, std::uint64_t{1} << 63) ==
              WideProduct{std::uint64_t{1} << 62, 0});

}  // namespace
}  // namespace quilby

// Random typed texts of every shape that the number reader meets: decimal
// numbers of up to 25 digits with the point anywhere, exponents near the
// limits of a Single and of a double and far beyond, blanks inside, type
// suffixes, radix forms, signs, and garbage after the number.
#pragma once

#include <cstdint>
#include <string>

namespace quilby::reference {

// xoshiro256**: fast, and the same sequence on every machine for a seed.
class Random {
 public:
  explicit Random(std::uint64_t seed);
  std::uint64_t next();
  // 0 <= result < bound
  std::uint32_t below(std::uint32_t bound) {
    return static_cast<std::uint32_t>((next() >> 32) * bound >> 32);
  }
  bool chance(std::uint32_t percent) { return below(100) < percent; }

 private:
  std::uint64_t s_[4];
};

// One text, and where reading starts in it (mostly 0).
struct TypedText {
  std::string text;
  std::size_t position = 0;
};

void random_text(Random& random, TypedText& out);

}  // namespace quilby::reference

#include "platform/cp437.h"

#include <algorithm>
#include <cstddef>

namespace quilby {
namespace {

struct Glyph {
  char32_t code_point;
  std::uint8_t byte;
};

// Code points that are commonly typed for a glyph of the code page although
// they are other characters of the same look.
constexpr Glyph aliases[] = {
    {U'\u03B2', 0xE1},  // Greek small beta for the sharp s
    {U'\u03BC', 0xE6},  // Greek small mu for the micro sign
    {U'\u2126', 0xEA},  // the ohm sign for Greek capital omega
    {U'\u2211', 0xE4},  // n-ary summation for Greek capital sigma
    {U'\u03D5', 0xED},  // the phi symbol for Greek small phi
    {U'\u2205', 0xED},  // the empty set, which the glyph also serves for
    {U'\u2208', 0xEE},  // element of, likewise for Greek small epsilon
};

constexpr std::size_t typed_count = 254 + 1 + std::size(aliases);

// Every code point that stands for a byte, sorted for a binary search: the
// glyphs of the bytes 1 to 254, the no-break space for 255, and the aliases.
constexpr std::array<Glyph, typed_count> make_typed_table() {
  std::array<Glyph, typed_count> table{};
  std::size_t n = 0;
  for (int byte = 1; byte <= 254; ++byte) {
    table[n++] = {cp437_detail::glyphs[static_cast<std::size_t>(byte)], static_cast<std::uint8_t>(byte)};
  }
  table[n++] = {U'\u00A0', 0xFF};
  for (const Glyph& alias : aliases) table[n++] = alias;
  // An insertion sort: std::sort is not constexpr in every library we build with.
  for (std::size_t i = 1; i < n; ++i) {
    for (std::size_t j = i; j > 0 && table[j].code_point < table[j - 1].code_point; --j) {
      const Glyph swapped = table[j];
      table[j] = table[j - 1];
      table[j - 1] = swapped;
    }
  }
  return table;
}

constexpr std::array<Glyph, typed_count> typed_table = make_typed_table();

constexpr bool has_no_duplicates() {
  for (std::size_t i = 1; i < typed_table.size(); ++i) {
    if (typed_table[i - 1].code_point == typed_table[i].code_point) return false;
  }
  return true;
}
static_assert(has_no_duplicates(), "two bytes claim one code point");

}  // namespace

std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point) {
  if (code_point >= 0x20 && code_point <= 0x7E) return static_cast<std::uint8_t>(code_point);
  const auto* found =
      std::lower_bound(typed_table.begin(), typed_table.end(), code_point,
                       [](const Glyph& glyph, char32_t value) { return glyph.code_point < value; });
  if (found == typed_table.end() || found->code_point != code_point) return std::nullopt;
  return found->byte;
}

}  // namespace quilby

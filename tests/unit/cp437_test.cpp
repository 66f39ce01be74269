/*
 * Checks the mapping between code page 437 bytes and Unicode characters in both directions, and
 * the UTF-8 encoder. The byte-to-glyph direction is tested on chosen bytes, then fed back through
 * the reverse direction to show that the two agree. The encoder is tested at its length boundaries
 * and then over the whole Unicode range, where a separate decoder written here serves as the
 * reference. The tests share no state and can run in any order.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using quilby::cp437_to_unicode;
using quilby::encode_utf8;
using quilby::unicode_to_cp437;

static_assert(cp437_to_unicode(0x82) == U'\u00E9', "the glyph table is usable at compile time");

TEST(Cp437, GlyphOfEachKindOfByte) {
  struct Case {
    std::uint8_t byte;
    char32_t glyph;
  };
  // Bytes 0x00, 0x20 and 0xFF share the blank glyph, so the mapping cannot be reversed for all
  // three.
  const Case cases[] = {
      // Blanks.
      {0x00, 0x0020}, {0xFF, 0x0020}, {0x20, 0x0020},
      // The graphics of the control bytes.
      {0x01, 0x263A}, {0x07, 0x2022}, {0x08, 0x25D8}, {0x0A, 0x25D9}, {0x0D, 0x266A},
      {0x13, 0x203C}, {0x14, 0x00B6}, {0x15, 0x00A7}, {0x1B, 0x2190}, {0x1C, 0x221F},
      {0x1F, 0x25BC}, {0x7F, 0x2302},
      // ASCII is itself.
      {0x21, 0x0021}, {0x41, 0x0041}, {0x5C, 0x005C}, {0x7E, 0x007E},
      // The upper half.
      {0x80, 0x00C7}, {0x82, 0x00E9}, {0x9B, 0x00A2}, {0x9E, 0x20A7}, {0x9F, 0x0192},
      {0xA9, 0x2310}, {0xB0, 0x2591}, {0xB3, 0x2502}, {0xC4, 0x2500}, {0xCE, 0x256C},
      {0xDB, 0x2588}, {0xDF, 0x2580}, {0xE0, 0x03B1}, {0xE1, 0x00DF}, {0xE6, 0x00B5},
      {0xEA, 0x03A9}, {0xF9, 0x2219}, {0xFA, 0x00B7}, {0xFC, 0x207F}, {0xFD, 0x00B2},
      {0xFE, 0x25A0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(static_cast<std::uint32_t>(cp437_to_unicode(c.byte)), static_cast<std::uint32_t>(c.glyph));
  }
}

TEST(Cp437, EveryGlyphButTheBlankFormsTypesItsByte) {
  // Bytes 0 and 255 are left out because their glyph is the space, which types byte 32.
  for (int byte = 1; byte <= 254; ++byte) {
    SCOPED_TRACE(byte);
    const auto glyph = cp437_to_unicode(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(unicode_to_cp437(glyph), std::optional<std::uint8_t>(static_cast<std::uint8_t>(byte)));
  }
}

TEST(Cp437, TypedCharacters) {
  struct Case {
    char32_t typed;
    std::optional<std::uint8_t> byte;
  };
  // Several characters may give one byte: U+03B2 gives 225, though the glyph of 225 is U+00DF.
  // Typed U+001B gives no byte, even though byte 0x1B has a glyph of its own, U+2190.
  const Case cases[] = {
      {U'é', 130}, {U'░', 176}, {U'A', 65}, {U' ', 32}, {U'~', 126},
      {U'\u00A0', 255},  // the no-break space is the byte 255
      {U'☺', 1}, {U'⌂', 127},
      // Look-alikes of glyphs.
      {U'\u03B2', 225}, {U'\u03BC', 230}, {U'\u2126', 234}, {U'\u2211', 228},
      // Control code points are not text.
      {U'\u0000', std::nullopt}, {U'\u001B', std::nullopt}, {U'\u007F', std::nullopt},
      {U'\u0085', std::nullopt}, {U'\u009B', std::nullopt},
      // Characters the code page lacks.
      {U'€', std::nullopt}, {U'\uFFFD', std::nullopt}, {U'\U0001F600', std::nullopt},
      {U'\U0010FFFF', std::nullopt}, {char32_t{0x110000}, std::nullopt},
      {char32_t{0xFFFFFFFF}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.typed));
    EXPECT_EQ(unicode_to_cp437(c.typed), c.byte);
  }
}

std::string utf8(char32_t code_point) {
  char out[4] = {};
  const int length = encode_utf8(code_point, out);
  // Built with an explicit length, since U+0000 encodes to one zero byte that a C string would
  // lose.
  return std::string(out, static_cast<std::size_t>(length));
}

TEST(Utf8, EncodesAtEachLengthBoundary) {
  struct Case {
    char32_t code_point;
    std::string bytes;
  };
  const Case cases[] = {
      {0x0000, std::string(1, '\0')},
      {0x0041, "A"},
      {0x007F, "\x7F"},
      {0x0080, "\xC2\x80"},
      {0x00E9, "\xC3\xA9"},
      {0x07FF, "\xDF\xBF"},
      {0x0800, "\xE0\xA0\x80"},
      {0x2591, "\xE2\x96\x91"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      // No surrogate and nothing beyond Unicode reaches the terminal.
      {0xD800, "\xEF\xBF\xBD"},
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.code_point));
    EXPECT_EQ(utf8(c.code_point), c.bytes);
  }
}

// A plain decoder of one UTF-8 character, as the reference: the code point,
// or 0xFFFFFFFF when the lead byte or a continuation byte is wrong.
char32_t decode_reference(const std::string& bytes) {
  // Both tables are indexed by the length in bytes. The mask selects the marker bits of the lead
  // byte and lead_bits holds their required value; entry 0 is a filler, as empty input is refused
  // first.
  static const unsigned lead_mask[] = {0, 0x80, 0xE0, 0xF0, 0xF8};
  static const unsigned lead_bits[] = {0, 0x00, 0xC0, 0xE0, 0xF0};
  const std::size_t length = bytes.size();
  if (length < 1 || length > 4) return 0xFFFFFFFF;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if ((byte(0) & lead_mask[length]) != lead_bits[length]) return 0xFFFFFFFF;
  char32_t code_point = byte(0) & ~lead_mask[length] & 0xFF;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0xFFFFFFFF;
    // Each continuation byte adds six bits. For C3 A9 the lead leaves 3, and 3 shifted by six with
    // 0x29 added gives 0xE9.
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  return code_point;
}

// The reference decoder accepts overlong forms, such as C1 81 for U+0041, so the length has to be
// checked separately.
std::size_t shortest_length(char32_t code_point) {
  return code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
}

TEST(Utf8, EveryScalarValueDecodesBackFromItsShortestForm) {
  for (char32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
    // Skips the surrogates, which the encoder replaces with U+FFFD and which therefore cannot
    // decode back.
    if (code_point == 0xD800) code_point = 0xE000;
    const std::string bytes = utf8(code_point);
    // A plain condition replaces an expectation per value, and FAIL leaves the test at the first
    // mismatch.
    if (bytes.size() != shortest_length(code_point) || decode_reference(bytes) != code_point) {
      FAIL() << "U+" << std::hex << static_cast<std::uint32_t>(code_point);
    }
  }
}

}  // namespace

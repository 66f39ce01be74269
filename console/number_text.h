// The text form of a Single on the screen: one sign position, then at most 7
// significant digits in fixed or exponent notation (" 2.5", "-.5",
// " 1.234568E+07"). Built in three pure stages, none of which allocates:
// value to decimal digits, digits rounded, digits laid out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quilby {

// One number as a sign and decimal digits: value = 0.d1d2..dn * 10^point.
// The first digit is not 0 and neither is the last, except for the single
// digit "0" of zero. A value that is not finite holds one of the texts
// "1#INF", "1#IND", "1#NAN" instead. Positions past `count` are '\0'.
struct DecimalDigits {
  char sign = ' ';                 // ' ' or '-'
  std::array<char, 16> digits{};   // '0'..'9', or the 5-char texts "1#INF" "1#IND" "1#NAN"
  int count = 0;                   // digits in use, 1..16
  int point = 0;                   // value = 0.d1d2..dn * 10^point
};

// The first 16 decimal digits of the value (cut off, after a bias of about
// half a unit in the 16th digit), found by scaling in the extended format.
DecimalDigits to_decimal_digits(float value);

// The digits cut to `significant` (1..16): the next digit rounds the kept
// ones up when it is 5 or more, the digits after it play no part; trailing
// zeros are dropped. Texts of values that are not finite pass unchanged.
DecimalDigits rounded_digits(const DecimalDigits& d, int significant);

// The characters of one number, in a fixed buffer.
struct NumberText {                // fixed buffer, no heap
  std::array<char, 16> bytes{};
  std::uint8_t length = 0;
  std::string_view view() const { return {bytes.data(), length}; }
};

// Lays out digits that hold at most `significant` (1..7) digits: the sign
// position, then fixed notation when it needs at most `significant` places
// before and after the point, else exponent notation ("1.5E-07"). Relies on
// the '\0's past `count`.
NumberText layout_number(const DecimalDigits& d, int significant);

// The screen text of a Single: 2 to 13 characters, no trailing blank.
NumberText format_single(float value);
// The print item of a Single: its text and one blank, stored at `out` as
// one block of 16 bytes (the bytes past the blank unspecified). Returns the
// item's length. A caller that copies the 16 bytes on at once reads them
// as they were stored, from one store, with no wait for smaller ones.
std::size_t format_single_item_into(float value, char* out);

// The shortcut of format_single for whole numbers of magnitude below 10^7;
// nothing for any other value.
std::optional<NumberText> small_whole_number_text(float value);

// The shortcut of format_single for magnitudes from 2^-10 up to but not
// including 2^24, where the value's first nine decimal digits are exact in
// one word and are rounded directly; nothing for any other value.
std::optional<NumberText> exact_number_text(float value);

}  // namespace quilby

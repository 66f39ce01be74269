// Every control sequence that quilby sends to a terminal, named once: the
// terminal's take-over and release, the restore of a crash and the renderer
// build their output from these. The sequences that carry numbers (a cursor
// address, a scroll, a colour) are written by the append functions at the
// end. CSI is ESC [.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <string_view>

#include "platform/byte_string.h"

namespace quilby::sequence {

namespace detail {

template <const std::string_view&... parts>
inline constexpr auto joined_bytes = [] {
  std::array<char, (parts.size() + ...)> bytes{};
  std::size_t at = 0;
  for (const std::string_view part : {parts...}) {
    for (const char byte : part) bytes[at++] = byte;
  }
  return bytes;
}();

}  // namespace detail

// Several sequences as one, made at compile time: a way out of the process
// writes them with one write, from a signal handler too.
template <const std::string_view&... parts>
inline constexpr std::string_view joined{detail::joined_bytes<parts...>.data(),
                                         detail::joined_bytes<parts...>.size()};

inline constexpr std::string_view csi = "\x1b[";
inline constexpr std::string_view bell = "\a";
inline constexpr std::string_view line_end = "\r\n";

// The cursor.
inline constexpr std::string_view cursor_hide = "\x1b[?25l";
inline constexpr std::string_view cursor_show = "\x1b[?25h";
inline constexpr std::string_view cursor_home = "\x1b[H";
inline constexpr std::string_view cursor_blinking_block = "\x1b[1 q";
inline constexpr std::string_view cursor_blinking_underline = "\x1b[3 q";
inline constexpr std::string_view cursor_shape_reset = "\x1b[0 q";

// The screen and its modes.
inline constexpr std::string_view erase_screen = "\x1b[2J";
inline constexpr std::string_view attributes_reset = "\x1b[0m";
inline constexpr std::string_view autowrap_off = "\x1b[?7l";
inline constexpr std::string_view autowrap_on = "\x1b[?7h";
inline constexpr std::string_view scroll_region_reset = "\x1b[r";  // the whole screen scrolls

// xterm's "meta sends escape": the Meta (Alt) key sends ESC before the key
// instead of setting the eighth bit, which would type a character (Alt+A
// gave a). The setting before is saved first and put back at the end;
// terminals without the mode ignore all three.
inline constexpr std::string_view meta_escape_save = "\x1b[?1036s";
inline constexpr std::string_view meta_escape_on = "\x1b[?1036h";
inline constexpr std::string_view meta_escape_restore = "\x1b[?1036r";

// The kitty keyboard protocol: its flags asked for, then the device
// attributes that every terminal answers; flags 27 (disambiguate, report
// event types, all keys as escape codes, associated text) pushed, and
// popped at the end.
inline constexpr std::string_view kitty_flags_query = "\x1b[?u";
inline constexpr std::string_view device_attributes_query = "\x1b[c";
inline constexpr std::string_view kitty_flags_push = "\x1b[>27u";
inline constexpr std::string_view kitty_flags_pop = "\x1b[<u";

// Taking the terminal: the cursor hidden while the program prints, autowrap
// off; then the Meta key's setting saved and set.
inline constexpr std::string_view take = joined<cursor_hide, autowrap_off>;
inline constexpr std::string_view meta_take = joined<meta_escape_save, meta_escape_on>;
inline constexpr std::string_view protocol_query =
    joined<kitty_flags_query, device_attributes_query>;

// Giving it back (after the kitty pop, when pushed): the whole screen
// scrolls again, attributes reset, autowrap on, the cursor's shape reset, the
// Meta key's setting as it was. The cursor is placed and shown after them.
inline constexpr std::string_view release =
    joined<scroll_region_reset, attributes_reset, autowrap_on, cursor_shape_reset,
           meta_escape_restore>;

// A frame drawn afresh: what was there before (a shell, the screen before a
// resize) cleared in the terminal's own colours, the cursor hidden and home.
inline constexpr std::string_view clear_screen =
    joined<cursor_hide, attributes_reset, cursor_home, erase_screen>;

inline void append_number(ByteString& out, int value) {
  char digits[12];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// CSI row ; column H
inline void append_cursor_address(ByteString& out, int row, int column) {
  out += csi;
  append_number(out, row);
  out += ';';
  append_number(out, column);
  out += 'H';
}

// CSI 1 ; bottom r  CSI lines S  CSI r: rows 1 to `bottom` scroll up by
// `lines`, then the whole screen scrolls again. Setting the region homes the
// cursor.
inline void append_scroll_up(ByteString& out, int bottom, int lines) {
  out += csi;
  out += "1;";
  append_number(out, bottom);
  out += 'r';
  out += csi;
  append_number(out, lines);
  out += 'S';
  out += scroll_region_reset;
}

// CSI 0 ; foreground ; background m, with ; 5 for blink: every attribute set
// afresh.
inline void append_sgr(ByteString& out, int foreground, int background, bool blink) {
  out += csi;
  out += "0;";
  append_number(out, foreground);
  out += ';';
  append_number(out, background);
  if (blink) out += ";5";
  out += 'm';
}

}  // namespace quilby::sequence

// The control sequences that draw on a terminal, named once: the renderer
// builds its frames from these, and the terminal platform's take-over and
// release (platform/terminal/terminal_modes.h) from these and its own. The
// sequences that carry numbers (a cursor address, a scroll, a colour) are
// written by the append functions at the end. CSI is ESC [.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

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

// A frame drawn afresh: what was there before (a shell, the screen before a
// resize) cleared in the terminal's own colours, the cursor hidden and home.
inline constexpr std::string_view clear_screen =
    joined<cursor_hide, attributes_reset, cursor_home, erase_screen>;

inline void append_number(std::string& out, int value) {
  char digits[12];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// CSI row ; column H
inline void append_cursor_address(std::string& out, int row, int column) {
  out += csi;
  append_number(out, row);
  out += ';';
  append_number(out, column);
  out += 'H';
}

// CSI 1 ; bottom r  CSI lines S  CSI r: rows 1 to `bottom` scroll up by
// `lines`, then the whole screen scrolls again. Setting the region homes the
// cursor.
inline void append_scroll_up(std::string& out, int bottom, int lines) {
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
inline void append_sgr(std::string& out, int foreground, int background, bool blink) {
  out += csi;
  out += "0;";
  append_number(out, foreground);
  out += ';';
  append_number(out, background);
  if (blink) out += ";5";
  out += 'm';
}

}  // namespace quilby::sequence

// The sequences by which the terminal platform takes the terminal over and
// gives it back, beside those that draw (platform/terminal_sequences.h):
// the Meta key's setting, the kitty keyboard protocol, the bell, and the
// take-over and release built of them. CSI is ESC [.
#pragma once

#include <string_view>

#include "platform/terminal_sequences.h"

namespace quilby::sequence {

inline constexpr std::string_view bell = "\a";
inline constexpr std::string_view line_end = "\r\n";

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

}  // namespace quilby::sequence

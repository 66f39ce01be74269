// The sequences by which the terminal platform takes the terminal over and
// gives it back, beside those that draw (platform/terminal_sequences.h):
// the Meta key's setting, the kitty keyboard protocol, the keypad transmit
// mode, the cursor's colour, the bell, and the take-over and release built
// of them. CSI is ESC [, OSC ESC ].
#pragma once

#include "platform/byte_string.h"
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

// The keypad transmit mode that full-screen programs ask for: the cursor
// keys in application mode (DECCKM) and the keypad in application mode
// (DECKPAM). Without it st sends CSI 4 h, CSI P and CSI J for Ins, Del and
// Ctrl+End, and with it the keys of its terminfo entry, CSI 2 ~, CSI 3 ~
// and CSI 1 ; 5 F. Asked for where the terminal's entry names it so
// (terminfo_keys.h), and off again at the end, as the entries say (rmkx).
inline constexpr std::string_view keypad_transmit_on = "\x1b[?1h\x1b=";
inline constexpr std::string_view keypad_transmit_off = "\x1b[?1l\x1b>";

// The cursor in the colour of the cells' foreground, light grey, so that it
// shows on the black cells whatever the terminal's own colours are (a
// terminal with black on white draws its cursor black). The colour before
// is asked for with the protocol query and put back at the end; a terminal
// that does not tell it has its own colour back by OSC 112.
inline constexpr std::string_view cursor_colour_query = "\x1b]12;?\a";
inline constexpr std::string_view cursor_colour_set = "\x1b]12;rgb:aa/aa/aa\a";
inline constexpr std::string_view cursor_colour_reset = "\x1b]112\a";

// OSC 12 ; colour BEL: the cursor's colour as the terminal told it.
inline void append_cursor_colour(ByteString& out, std::string_view colour) {
  out += "\x1b]12;";
  out += colour;
  out += '\a';
}

// The kitty keyboard protocol: its flags asked for, then the device
// attributes that every terminal answers; flags 27 (disambiguate, report
// event types, all keys as escape codes, associated text) pushed, and
// popped at the end.
inline constexpr std::string_view kitty_flags_query = "\x1b[?u";
inline constexpr std::string_view device_attributes_query = "\x1b[c";
inline constexpr std::string_view kitty_flags_push = "\x1b[>27u";
inline constexpr std::string_view kitty_flags_pop = "\x1b[<u";

// Taking the terminal: the cursor hidden while the program prints, autowrap
// off; then the Meta key's setting saved and set. The query asks for the
// kitty flags and the cursor's colour before the device attributes, which
// end the answers.
inline constexpr std::string_view take = joined<cursor_hide, autowrap_off>;
inline constexpr std::string_view meta_take = joined<meta_escape_save, meta_escape_on>;
inline constexpr std::string_view protocol_query =
    joined<kitty_flags_query, cursor_colour_query, device_attributes_query>;

// Giving it back (after the kitty pop, when pushed): the whole screen
// scrolls again, attributes reset, autowrap on, the cursor's shape reset, the
// Meta key's setting as it was. The keypad transmit mode goes off and the
// cursor's colour is given back after them, then the cursor is placed and
// shown.
inline constexpr std::string_view release =
    joined<scroll_region_reset, attributes_reset, autowrap_on, cursor_shape_reset,
           meta_escape_restore>;

}  // namespace quilby::sequence

// The keyboard of the web page: a browser's key event as the program's key.
// Pure, so that the mapping is tested without a browser.
//
// Named keys go by the event's `code` (the key's place), the keypad by its
// `location`, Ctrl and Alt combinations with a letter, digit or sign by
// `code` as on a US layout (so that they work on any layout), and typed
// characters by `key` (the layout's character) through code page 437.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/key.h"

namespace quilby::web {

// The modifier state of a browser key event.
namespace browser_modifier {
inline constexpr std::uint8_t shift = 1;
inline constexpr std::uint8_t ctrl = 2;
inline constexpr std::uint8_t alt = 4;
inline constexpr std::uint8_t meta = 8;       // the Super (Windows, Command) key
inline constexpr std::uint8_t alt_graph = 16;  // AltGr: a level of the layout
}  // namespace browser_modifier

// KeyboardEvent.location of a key on the numeric keypad.
inline constexpr int location_numpad = 3;

struct BrowserKey {
  std::string_view code;  // KeyboardEvent.code, "KeyA", "Numpad5", "Pause"
  std::string_view key;   // KeyboardEvent.key in UTF-8, "a", "Home", "Cancel"
  int location = 0;
  std::uint8_t modifiers = 0;  // browser_modifier bits
};

// The program's key, or nothing when the page leaves the event to the
// browser: combinations with the Super key (the desktop's and the
// browser's), a key that an input method is composing, a dead key.
std::optional<Key> map_browser_key(const BrowserKey& event);

}  // namespace quilby::web

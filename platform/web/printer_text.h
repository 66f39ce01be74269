// The printer of the web page: the bytes the program sent it, as a text the
// user can save. Pure.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quilby::web {

// The printer's bytes as UTF-8 text: each character as its code page 437
// glyph; a carriage return, the printer's line end, as CR LF; tab, line feed
// and form feed as themselves; the bell, which a printer sounds, left out.
std::string printer_text(std::span<const std::uint8_t> bytes);

}  // namespace quilby::web

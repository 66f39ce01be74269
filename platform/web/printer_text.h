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
// Each byte's text stands alone, so the text of the bytes taken a part at a
// time is the parts' texts one after the other. Its size is counted first
// and taken at once.
std::string printer_text(std::span<const std::uint8_t> bytes);

}  // namespace quilby::web

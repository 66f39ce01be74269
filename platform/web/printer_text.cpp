#include "platform/web/printer_text.h"

#include "platform/cp437.h"

namespace quilby::web {

std::string printer_text(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 8);
  for (const std::uint8_t byte : bytes) {
    switch (byte) {
      case '\r': text += "\r\n"; break;
      case '\t': case '\n': case '\f': text += static_cast<char>(byte); break;
      case '\a': break;
      default: append_glyph(text, byte); break;
    }
  }
  return text;
}

}  // namespace quilby::web

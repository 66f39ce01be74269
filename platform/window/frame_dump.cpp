/*
 * Writes one presented frame as lines of text: first the facts about window, cursor and bell, then
 * the whole grid three times over, as readable text, as character bytes and as attributes. It only
 * builds and returns the string; the caller stores it.
 */
#include "platform/window/frame_dump.h"

#include <cstdio>

#include "platform/cp437.h"

namespace quilby::window {

namespace {

const char* shape_name(CursorShape shape) {
  switch (shape) {
    case CursorShape::underline: return "underline";
    case CursorShape::block: return "block";
    case CursorShape::hidden: break;
  }
  return "hidden";
}

}  // namespace

ByteString frame_dump(const FrameFacts& facts, const ScreenGrid& grid) {
  ByteString out;
  out.reserve(8192);
  char line[160];
  std::snprintf(line, sizeof line, "frame %llu\nwindow %d %d scale %d at %d %d id %lu\n",
                static_cast<unsigned long long>(facts.number), facts.window_width,
                facts.window_height, facts.placement.scale, facts.placement.x,
                facts.placement.y, facts.window_id);
  out += line;
  std::snprintf(line, sizeof line, "cursor %d %d %s %s\nbells %d %s flash %s\n", grid.cursor_row,
                grid.cursor_column, shape_name(grid.cursor_shape), facts.cursor_on ? "on" : "off",
                facts.bells, facts.tone ? "tone" : "flash", facts.flash_on ? "on" : "off");
  out += line;
  for (int row = 1; row <= screen_height; ++row) {
    out += "text ";
    for (int column = 1; column <= screen_width; ++column) append_glyph(out, grid.at(row, column).character);
    out += '\n';
  }
  constexpr char hex[] = "0123456789abcdef";
  // The pointer to member lets one loop write both the characters and the attributes. Each byte
  // gives its high digit first, so 0x1F becomes "1f" and a row is always 160 digits long.
  const auto hex_rows = [&](const char* name, std::uint8_t Cell::*field) {
    for (int row = 1; row <= screen_height; ++row) {
      out += name;
      for (int column = 1; column <= screen_width; ++column) {
        const std::uint8_t value = grid.at(row, column).*field;
        out += hex[value >> 4];
        out += hex[value & 0x0Fu];
      }
      out += '\n';
    }
  };
  hex_rows("byte ", &Cell::character);
  hex_rows("attr ", &Cell::attribute);
  // Closes the record, so that a reader of a growing file can tell a complete frame from one still
  // being written.
  out += "end\n";
  return out;
}

}  // namespace quilby::window

// The text written to the console before it is taken over (the NO87 text),
// on a platform that draws the grid itself (the window, the web page). The
// program writes it as it would to a terminal, each byte as its glyph in
// UTF-8 with CR and LF as themselves; it is drawn from the top left, CR
// going to column 1 and LF a row down. What goes past column 80 is cut off,
// and a line feed on row 25 stays on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/screen_grid.h"

namespace quilby {

class EarlyText {
 public:
  // Draws the bytes into the grid; a byte that is no part of a character
  // shows as '?', as does a character that code page 437 lacks.
  void write(const std::uint8_t* bytes, std::size_t count);
  const ScreenGrid& grid() const { return grid_; }

 private:
  ScreenGrid grid_{};
  int row_ = 1;
  int column_ = 1;
};

}  // namespace quilby

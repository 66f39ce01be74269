// The test-only record of the frames drawn: with QUILBY_WINDOW_DUMP=path the
// window appends every frame it presents to that file, so that the tests
// under a virtual display see exactly what was drawn, cell by cell:
//
//   frame N
//   window WIDTH HEIGHT scale S at X Y id XID
//   cursor ROW COLUMN hidden|underline|block on|off
//   bells COUNT tone|flash flash on|off
//   text <the 80 cells of row 1 as UTF-8>     (25 rows)
//   byte <the 80 character bytes of row 1, two hex digits each>   (25 rows)
//   attr <the 80 attributes of row 1, two hex digits each>        (25 rows)
//   end
#pragma once

#include <cstdint>

#include "platform/byte_string.h"
#include "platform/screen_grid.h"
#include "platform/window/screen_pixels.h"

namespace quilby::window {

struct FrameFacts {
  std::uint64_t number = 0;
  int window_width = 0;
  int window_height = 0;
  Placement placement{};
  unsigned long window_id = 0;  // the X window, for screenshots and key events
  bool cursor_on = false;       // the cursor is drawn in this frame
  int bells = 0;                // rung so far
  bool tone = false;            // the bell sounds (else it flashes)
  bool flash_on = false;
};

ByteString frame_dump(const FrameFacts& facts, const ScreenGrid& grid);

}  // namespace quilby::window

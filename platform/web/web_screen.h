// What the page's canvas shows: the grid painted cell by cell into a
// 640x400 RGBA picture, only the cells whose look changed, the blinking
// cursor and text, and the 25 rows as text for the page's live region. The
// page copies the changed rectangle to the canvas once per animation frame
// and scales the canvas by a whole number. The browser's thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen_grid.h"
#include "platform/window/screen_pixels.h"

namespace quilby::web {

using window::CellLook;
using window::screen_pixel_height;
using window::screen_pixel_width;

// The cells painted by one update: a rectangle of whole cells, in pixels,
// and its RGBA bytes row after row.
struct Patch {
  int x = 0;
  int y = 0;
  int width = 0;   // 0: nothing changed
  int height = 0;
  const std::uint8_t* rgba = nullptr;
};

class WebScreen {
 public:
  WebScreen();

  // `now` in milliseconds of the page's clock.
  void set_grid(const ScreenGrid& grid, double now);
  // Paints the cells whose look changed since the last update (a blink
  // phase that turned over included).
  Patch update(double now);

  const ScreenGrid& grid() const { return grid_; }
  bool cursor_on(double now) const;
  // The rows whose text changed since the last call, one bit per row from
  // bit 0 for row 1; and the text of a row, its trailing blanks left out.
  std::uint32_t take_changed_rows();
  const std::string& row_text(int row) const { return rows_[static_cast<std::size_t>(row - 1)]; }

 private:
  CellLook look_of(int index, double now) const;

  ScreenGrid grid_{};
  // The canvas starts as a blank screen looks, all black (the page fills it
  // so): the first update paints only the cells that differ from that.
  std::array<CellLook, screen_width * screen_height> drawn_{};
  std::vector<std::uint8_t> patch_;  // RGBA of the last update's rectangle
  double cursor_epoch_ = 0;          // the cursor shows from here, then blinks
  std::array<std::string, screen_height> rows_;
  std::uint32_t changed_rows_ = 0;
};

}  // namespace quilby::web

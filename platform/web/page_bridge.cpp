// The functions that the page's script (page/quilby.js) calls, all on the
// browser's thread: a key event, the animation frame (the first screen
// until the program shows its own), and what the page shows beside the
// canvas (the rows as text, the printer, the end). They
// hand over plain numbers and pointers into the program's memory, which
// the script reads.
#include "platform/web/page_bridge.h"

#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/web/browser_keys.h"
#include "platform/web/printer_text.h"
#include "platform/web/web_screen.h"
#include "platform/window/glyphs.h"

namespace quilby::web {

namespace {

WebPlatform platform;
// The run that ends at its first screen leaves its stack to the page's
// script, which catches the unwinding.
FirstScreenPlatform first_screen_run{[] { emscripten_unwind_to_js_event_loop(); }};
bool program_screen_shown = false;
WebScreen screen;
std::string printer;                // the text of the printer's bytes last handed over
std::size_t printer_converted = 0;  // the printer's bytes handed over as text

// What one animation frame did, for the script: read as 32-bit words.
struct FrameReport {
  std::int32_t patch_x;
  std::int32_t patch_y;
  std::int32_t patch_width;  // 0: nothing to draw
  std::int32_t patch_height;
  const std::uint8_t* patch_rgba;
  std::uint32_t changed_rows;  // bit 0: row 1
  std::int32_t bells;
  std::int32_t exit_status;  // -1 while the program runs
  std::int32_t printer_bytes;
  std::int32_t cursor_on;
  std::int32_t frames;  // the shows drawn so far
  std::int32_t program_waits;  // WebPlatform::Waiting
  std::int32_t program_screen;  // 1 once the canvas shows the program's screen
};
FrameReport report;

}  // namespace

WebPlatform& page_platform() { return platform; }
FirstScreenPlatform& first_screen_platform() { return first_screen_run; }

}  // namespace quilby::web

using quilby::web::program_screen_shown;
using quilby::web::first_screen_run;
using quilby::web::platform;
using quilby::web::report;
using quilby::web::screen;

extern "C" {

// A key press or release; true when the program takes it (the page then
// keeps it from the browser).
EMSCRIPTEN_KEEPALIVE int quilby_page_key(const char* code, const char* key, int location,
                                         int modifiers, int pressed) {
  const auto mapped = quilby::web::map_browser_key(
      {code, key, location, static_cast<std::uint8_t>(modifiers)});
  if (!mapped) return 0;
  platform.deliver({*mapped, pressed != 0});
  return 1;
}

// One animation frame at `now` milliseconds: the grid last shown, painted
// where its look changed; before the program's first show, its first
// screen.
EMSCRIPTEN_KEEPALIVE const quilby::web::FrameReport* quilby_page_frame(double now) {
  platform.deliver_held();
  quilby::ScreenGrid grid;
  std::uint64_t number = 0;
  const bool changed = platform.take_frame(grid, number);
  if (changed) {
    screen.set_grid(grid, now);
    program_screen_shown = true;
  } else if (!program_screen_shown && first_screen_run.first_screen()) {
    screen.set_grid(*first_screen_run.first_screen(), now);
    program_screen_shown = true;
  }
  const quilby::web::Patch patch = screen.update(now);
  if (changed) platform.frame_drawn(number);
  report.patch_x = patch.x;
  report.patch_y = patch.y;
  report.patch_width = patch.width;
  report.patch_height = patch.height;
  report.patch_rgba = patch.rgba;
  report.changed_rows = screen.take_changed_rows();
  report.bells = platform.take_bells();
  report.exit_status = platform.exit_status().value_or(-1);
  report.printer_bytes = static_cast<std::int32_t>(platform.printer_size());
  report.cursor_on = screen.cursor_on(now) ? 1 : 0;
  if (changed) report.frames = static_cast<std::int32_t>(number);
  report.program_waits = static_cast<std::int32_t>(platform.waiting());
  report.program_screen = program_screen_shown ? 1 : 0;
  return &report;
}

// The text of a row, 1 to 25, in UTF-8.
EMSCRIPTEN_KEEPALIVE const char* quilby_page_row_text(int row) {
  return screen.row_text(row).c_str();
}

// The text of the printer's bytes that came since the last call, in UTF-8:
// the page adds it to what it holds, so that a long printer is never
// converted whole again, and its text is not kept here.
EMSCRIPTEN_KEEPALIVE const char* quilby_page_printer_text() {
  const std::vector<std::uint8_t> bytes = platform.printer_bytes(quilby::web::printer_converted);
  quilby::web::printer_converted += bytes.size();
  quilby::web::printer = quilby::web::printer_text(bytes);
  return quilby::web::printer.c_str();
}

// For the tests: the drawn grid, a character and an attribute byte per
// cell; its cursor; the glyph table, 16 bytes per character.
EMSCRIPTEN_KEEPALIVE const quilby::Cell* quilby_page_cells() { return screen.grid().cells.data(); }
EMSCRIPTEN_KEEPALIVE int quilby_page_cursor(int part) {
  const quilby::ScreenGrid& grid = screen.grid();
  return part == 0 ? grid.cursor_row
         : part == 1 ? grid.cursor_column
                     : static_cast<int>(grid.cursor_shape);
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* quilby_page_glyphs() {
  return quilby::window::glyph_table[0].data();
}

}  // extern "C"

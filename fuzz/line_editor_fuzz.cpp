// The line editor fed any key stream. Properties, at every wait for a key
// and when Enter hands the line over:
// - the cursor stays on the cells of the line: its at most 255 bytes and the
//   one cell after them;
// - nothing is drawn outside them: the screen is as it was (moved up by
//   the scrolls), the cells past the line are as they were or blank, and
//   the bottom row is blank or the function-key line;
// - the line that Enter hands over has at most 255 bytes, none of them an
//   editing key, and its cells show exactly its bytes, blanks after them.
//
// The first byte chooses where the prompt stands and whether the keys come
// from the keyboard or as bytes of a redirected input; the rest are keys.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/console.h"
#include "console/key_source.h"
#include "console/line_editor.h"
#include "support/fake_platform.h"
#include "support/recording_runtime.h"
#include "support/scripted_keys.h"

namespace quilby {
namespace {

// The screen of the failing run, for the report.
const ScreenGrid* failing_grid = nullptr;

[[noreturn]] void fail(const char* what, long cell) {
  std::fprintf(stderr, "line editor: %s (cell %ld: row %ld, column %ld)\n", what, cell, cell / 80 + 1,
               cell % 80 + 1);
  if (failing_grid != nullptr) {
    for (int row = 1; row <= screen_height; ++row) {
      std::fprintf(stderr, "%2d|", row);
      for (int column = 1; column <= screen_width; ++column) {
        const std::uint8_t c = failing_grid->at(row, column).character;
        std::fputc(c >= 32 && c < 127 ? c : '?', stderr);
      }
      std::fputs("|\n", stderr);
    }
    std::fprintf(stderr, "cursor row %d column %d\n", failing_grid->cursor_row, failing_grid->cursor_column);
  }
  std::abort();
}

constexpr long row_cells = TextScreen::width;
constexpr long window_cells = row_cells * TextScreen::window_bottom;
constexpr long line_cells = max_line_length + 1;  // the bytes and the cell after them

// A cell as one number from the top left, so that column 81 of a row is
// column 1 of the next.
long linear(int row, int column) { return (row - 1) * row_cells + (column - 1); }

// The keys of the bytes from 0xE0 on; the bytes below are character keys.
constexpr int burst_key = 0xFE;      // the next keys are typed ahead, all waiting at once
constexpr int character_key_escape = 0xFF;  // the next byte is a character key
constexpr std::array<Key, 30> named_keys = {{
    named_key(KeyId::insert), named_key(KeyId::del), named_key(KeyId::home), named_key(KeyId::end),
    named_key(KeyId::page_up), named_key(KeyId::page_down), named_key(KeyId::up), named_key(KeyId::down),
    named_key(KeyId::left), named_key(KeyId::right), named_key(KeyId::keypad_begin),
    named_key(KeyId::back_tab), named_key(KeyId::ctrl_2), named_key(KeyId::f1), named_key(KeyId::f10),
    named_key(KeyId::f11, modifier::shift), {KeyId::alt_character, 'X', modifier::alt},
    named_key(KeyId::alt_backspace), named_key(KeyId::left, modifier::ctrl),
    named_key(KeyId::right, modifier::ctrl), named_key(KeyId::end, modifier::ctrl),
    named_key(KeyId::home, modifier::ctrl), named_key(KeyId::page_up, modifier::ctrl),
    named_key(KeyId::page_down, modifier::ctrl), named_key(KeyId::up, modifier::ctrl),
    named_key(KeyId::f1, modifier::ctrl), named_key(KeyId::unknown),
    character_key('*', modifier::keypad), character_key(13, modifier::keypad),
    named_key(KeyId::insert, modifier::ctrl),
}};

bool editing_byte(std::uint8_t b) { return b == 7 || (b >= 9 && b <= 13) || (b >= 28 && b <= 31); }

class Rig {
 public:
  Rig(bool input_redirected, std::string_view keys)
      : console_(platform_, {.output_redirected = false, .input_redirected = input_redirected}),
        keyboard_(console_),
        input_(console_, platform_),
        editor_(console_, input_redirected ? static_cast<KeySource&>(input_) : keyboard_, runtime_),
        keys_(keys) {
    platform_.input_console = !input_redirected;
    if (input_redirected) {
      platform_.input.assign(keys.data(), keys.size());
      platform_.input_chunk = 1 + keys.size() % 13;
    } else {
      keyboard_.keep_frames = false;
      keyboard_.on_wait = [this](const ScreenGrid& frame) { at_key_wait(frame); };
    }
  }

  void run(int row, int column) {
    failing_grid = &console_.screen().grid();
    console_.screen().set_cursor(row, column);
    try {
      for (;;) {
        console_.put_text("Enter hours as decimal: ");
        begin_line();
        const TypedLine line = editor_.read_line();
        check_line(line);
        if (keys_done_) return;
        console_.new_line();
      }
    } catch (const testing::ProgramEnded&) {
    }
  }

 private:
  void begin_line() {
    const ScreenGrid& grid = console_.screen().grid();
    for (long i = 0; i < window_cells; ++i) before_[static_cast<std::size_t>(i)] = grid.cells[static_cast<std::size_t>(i)];
    scrolls_before_ = grid.scrolls;
    start_before_ = linear(console_.screen().cursor_row(), console_.screen().cursor_column());
  }

  // Where the line starts now: the window has moved up by the scrolls since.
  long start_now() const {
    return start_before_ - static_cast<long>(console_.screen().grid().scrolls - scrolls_before_) * row_cells;
  }

  // Checks the screen; `length` is the line's when it is known, else -1.
  // Cells the line may have covered and given back are blank again; a new
  // line that lands inside an earlier one can leave that one's cells past it.
  void check_screen(const ScreenGrid& grid, long length) const {
    const long start = start_now();
    const long shift = start_before_ - start;
    const long past_line = start + (length >= 0 ? length : line_cells);
    for (long i = 0; i < window_cells; ++i) {
      const Cell cell = grid.cells[static_cast<std::size_t>(i)];
      // Rows that scrolled in are blank.
      const Cell before = i + shift < window_cells ? before_[static_cast<std::size_t>(i + shift)] : Cell{};
      if (i < start || i >= start + line_cells) {
        if (!(cell == before)) fail("a cell outside the line changed", i);
      } else if (i >= past_line) {
        if (!(cell == before) && cell.character != ' ') fail("a cell past the line is not blank", i);
      }
    }
    const long cursor = linear(grid.cursor_row, grid.cursor_column);
    const long console_cursor = linear(console_.screen().cursor_row(), console_.screen().cursor_column());
    if (console_cursor < start || console_cursor >= start + (length >= 0 ? length + 1 : line_cells)) {
      fail("the cursor left the line", console_cursor);
    }
    if (grid.cursor_row < 1 || grid.cursor_row > TextScreen::window_bottom || grid.cursor_column < 1 ||
        grid.cursor_column > TextScreen::width) {
      fail("the cursor is shown outside the window", cursor);
    }
    // The bottom row: blank, or "1" to "10" in cells of 8 columns.
    bool blank = true;
    bool key_line = true;
    for (int column = 1; column <= TextScreen::width; ++column) {
      const std::uint8_t c = grid.at(TextScreen::rows, column).character;
      const int key = (column - 1) / 8 + 1;
      const int within = (column - 1) % 8;
      const char expected = key < 10 ? (within == 0 ? static_cast<char>('0' + key) : ' ')
                                     : (within == 0 ? '1' : within == 1 ? '0' : ' ');
      blank = blank && c == ' ';
      key_line = key_line && c == static_cast<std::uint8_t>(expected);
    }
    if (!blank && !key_line) fail("the bottom row is neither blank nor the key line", 0);
  }

  void check_line(const TypedLine& line) const {
    if (line.length < 0 || line.length > max_line_length) fail("the line is too long", line.length);
    check_screen(console_.screen().grid(), line.length);
    const long start = start_now();
    for (long i = 0; i < line.length; ++i) {
      const std::uint8_t byte = line.bytes[static_cast<std::size_t>(i)];
      if (editing_byte(byte)) fail("the line holds an editing key", i);
      if (console_.screen().grid().cells[static_cast<std::size_t>(start + i)].character != byte) {
        fail("a cell of the line does not show its byte", start + i);
      }
    }
  }

  // While a key is awaited every redraw is done: the line's cells show the
  // bytes of the line being edited, and the cursor stands on the cell of
  // its position.
  void check_model() const {
    const LineModel& line = editor_.model();
    if (line.length < 0 || line.length > max_line_length) fail("the line is too long", line.length);
    if (line.position < 0 || line.position > line.length) fail("the position left the line", line.position);
    const long start = start_now();
    for (long i = 0; i < line.length; ++i) {
      if (console_.screen().grid().cells[static_cast<std::size_t>(start + i)].character !=
          line.bytes[static_cast<std::size_t>(i)]) {
        fail("a cell of the edited line does not show its byte", start + i);
      }
    }
    if (linear(console_.screen().cursor_row(), console_.screen().cursor_column()) != start + line.position) {
      fail("the cursor is not on the cell of the position", line.position);
    }
  }

  // The editor waits for a key: check, then give it the next one (or a
  // burst of them typed ahead); Enter when the keys run out.
  void at_key_wait(const ScreenGrid& grid) {
    if (trace_) {
      std::fprintf(stderr, "wait: start %ld, cursor %d:%d, scrolls %llu\n", start_now(), console_.screen().cursor_row(),
                   console_.screen().cursor_column(), static_cast<unsigned long long>(grid.scrolls));
    }
    if (grid.cursor_shape == CursorShape::hidden) fail("no cursor while waiting for a key", 0);
    check_screen(grid, -1);
    check_model();
    int count = 1;
    if (next_ < keys_.size() && static_cast<std::uint8_t>(keys_[next_]) == burst_key) {
      ++next_;
      count = next_ < keys_.size() ? 2 + static_cast<std::uint8_t>(keys_[next_++]) % 40 : 1;
    }
    for (int i = 0; i < count; ++i) {
      if (next_ >= keys_.size()) {
        keys_done_ = true;
        keyboard_.press(character_key(13));
        return;
      }
      const auto b = static_cast<std::uint8_t>(keys_[next_++]);
      if (trace_) std::fprintf(stderr, "key %02X\n", b);
      if (b == character_key_escape && next_ < keys_.size()) {
        keyboard_.press(character_key(static_cast<std::uint8_t>(keys_[next_++])));
      } else if (b >= 0xE0 && b - 0xE0 < static_cast<int>(named_keys.size())) {
        keyboard_.press(named_keys[static_cast<std::size_t>(b - 0xE0)]);
      } else {
        keyboard_.press(character_key(b));
      }
    }
  }

  FakePlatform platform_;
  Console console_;
  testing::RecordingRuntime runtime_;
  testing::ScriptedKeys keyboard_;
  InputKeys input_;
  LineEditor editor_;
  std::string_view keys_;
  std::size_t next_ = 0;
  // QUILBY_FUZZ_TRACE in the environment shows each wait and key.
  bool trace_ = std::getenv("QUILBY_FUZZ_TRACE") != nullptr;
  bool keys_done_ = false;

  std::array<Cell, window_cells> before_{};
  std::uint64_t scrolls_before_ = 0;
  long start_before_ = 0;
};

}  // namespace
}  // namespace quilby

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t setup = data[0];
  const bool input_redirected = (setup & 0x80) != 0;
  // The prompt starts on one of the last rows or anywhere, at one of a few
  // columns: its end, and the line, then falls before, on or after the edge.
  const int row = (setup & 0x40) != 0 ? 24 - (setup & 3) : 1 + (setup & 0x0F);
  constexpr int columns[] = {1, 30, 56, 57, 58, 80};
  const int column = columns[((setup >> 4) & 3) + ((setup & 0x04) != 0 ? 2 : 0)];
  const std::string_view keys(reinterpret_cast<const char*>(data + 1), size - 1);
  quilby::Rig rig(input_redirected, keys);
  rig.run(row, column);
  return 0;
}

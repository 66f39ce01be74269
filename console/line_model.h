// The line being edited, as data, and the edit commands over it. Each
// command changes only the model and returns a change record: what the
// editor's one redraw needs to bring the screen in step.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "console/byte_words.h"
#include "console/key_table.h"

namespace quilby {

inline constexpr int max_line_length = 255;

struct LineModel {
  std::array<std::uint8_t, max_line_length> bytes{};
  int length = 0;
  int position = 0;  // the byte under the cursor; `length` is after the last
  bool insert_mode = false;
};

// What a change leaves for the redraw. The new position and length are in
// the model.
struct LineChange {
  enum class Kind : std::uint8_t {
    none,     // nothing to draw
    bell,     // the line is unchanged and the bell sounds: a run that did not fit
    move,     // only the position moved: the cursor goes over the cells between,
              // writing again the bytes it passes on the way right
    rewrite,  // the bytes from `start` on may have changed: they are written
              // again, and blanks over the bytes that are gone
  };
  Kind kind = Kind::none;
  int start = 0;  // rewrite: never after the old position
  int old_position = 0;
  int old_length = 0;
  friend constexpr bool operator==(const LineChange&, const LineChange&) = default;
};

// Whether a run of `count` bytes at the cursor keeps the line within its
// limit, inserted or over the bytes there.
inline bool run_fits(const LineModel& line, int count) {
  return (line.insert_mode ? line.length : line.position) + count <= max_line_length;
}

// A run goes in at the cursor, inserted or over the bytes there. A run that
// would make the line longer than its limit is refused whole. In line: it
// is the step of every typed run.
[[gnu::always_inline]] inline LineChange place_run(LineModel& line, const std::uint8_t* run, int count) {
  const int p = line.position;
  const int n = line.length;
  auto* bytes = line.bytes.data();
  if (!run_fits(line, count)) return {LineChange::Kind::bell};
  if (line.insert_mode) {
    std::copy_backward(bytes + p, bytes + n, bytes + n + count);
    line.length = n + count;
  } else {
    line.length = std::max(n, p + count);
  }
  if (static_cast<std::size_t>(count) <= byte_words::short_run_limit) {
    byte_words::copy_short_run(bytes + p, run, static_cast<std::size_t>(count));
  } else {
    std::copy_n(run, count, bytes + p);
  }
  line.position = p + count;
  return {LineChange::Kind::rewrite, p, p, n};
}

// Blanks to the next multiple of 8, inserted or overwriting like typed ones.
LineChange tab(LineModel& line);

// The cursor to a position of the line, with nothing written but the bytes
// passed on the way right.
inline LineChange move_to(LineModel& line, int position) {
  if (position == line.position) return {};
  const LineChange change{LineChange::Kind::move, line.position, line.position, line.length};
  line.position = position;
  return change;
}

// The edit of an editing action of the key table; nothing for the actions
// that do not edit the line. Right at the end of the line is left to the
// editor: it types a blank.
LineChange edit(LineModel& line, EditAction action);

}  // namespace quilby

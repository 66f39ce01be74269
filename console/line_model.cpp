#include "console/line_model.h"

#include <algorithm>
#include <array>

#include "console/text_screen.h"

namespace quilby {

namespace {

// Tab puts in blanks to the next tab stop of the screen.
constexpr int tab_stop = TextScreen::tab_width;

// Words are runs of ASCII letters and digits; every other byte separates.
bool word_byte(std::uint8_t b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
}

std::uint8_t byte_at(const LineModel& line, int at) { return line.bytes[static_cast<std::size_t>(at)]; }

LineChange rewrite_from(const LineModel& line, int start) {
  return {LineChange::Kind::rewrite, start, line.position, line.length};
}

void remove_byte(LineModel& line, int at) {
  std::copy(line.bytes.begin() + at + 1, line.bytes.begin() + line.length, line.bytes.begin() + at);
  --line.length;
}

LineChange go_to_start(LineModel& line) {
  const LineChange change = rewrite_from(line, line.position);
  line.position = 0;
  return change;
}

LineChange go_to_end(LineModel& line) {
  const LineChange change = rewrite_from(line, line.position);
  line.position = line.length;
  return change;
}

// Backspace takes the byte before the cursor; at the start of the line it
// takes the one under it.
LineChange delete_left(LineModel& line) {
  if (line.length == 0) return {};
  const int at = line.position > 0 ? line.position - 1 : 0;
  const LineChange change = rewrite_from(line, at);
  remove_byte(line, at);
  line.position = at;
  return change;
}

LineChange delete_under(LineModel& line) {
  if (line.position == line.length) return {};
  const LineChange change = rewrite_from(line, line.position);
  remove_byte(line, line.position);
  return change;
}

LineChange cut_at_cursor(LineModel& line) {
  const LineChange change = rewrite_from(line, line.position);
  line.length = line.position;
  return change;
}

LineChange erase(LineModel& line) {
  const LineChange change = rewrite_from(line, 0);
  line.length = 0;
  line.position = 0;
  return change;
}

// Left over separators, then over the letters and digits of the word
// before, stopping on its first byte or at the start.
int word_start_before(const LineModel& line) {
  int at = line.position;
  while (at > 0 && !word_byte(byte_at(line, at - 1))) --at;
  while (at > 0 && word_byte(byte_at(line, at - 1))) --at;
  return at;
}

// Right over the rest of the word under the cursor, then over separators,
// stopping on the first byte of the next word or at the end.
int next_word_start(const LineModel& line) {
  int at = line.position;
  while (at < line.length && word_byte(byte_at(line, at))) ++at;
  while (at < line.length && !word_byte(byte_at(line, at))) ++at;
  return at;
}

}  // namespace

LineChange tab(LineModel& line) {
  static constexpr auto blanks = [] {
    std::array<std::uint8_t, tab_stop> all{};
    all.fill(' ');
    return all;
  }();
  return place_run(line, blanks.data(), tab_stop - line.position % tab_stop);
}

LineChange edit(LineModel& line, EditAction action) {
  switch (action) {
    case EditAction::left:
      return line.position > 0 ? move_to(line, line.position - 1) : LineChange{};
    case EditAction::right:
      return line.position < line.length ? move_to(line, line.position + 1) : LineChange{};
    case EditAction::word_left:
      return move_to(line, word_start_before(line));
    case EditAction::word_right:
      return move_to(line, next_word_start(line));
    case EditAction::start_of_line:
      return go_to_start(line);
    case EditAction::end_of_line:
      return go_to_end(line);
    case EditAction::delete_left:
      return delete_left(line);
    case EditAction::delete_under:
      return delete_under(line);
    case EditAction::delete_to_end:
      return cut_at_cursor(line);
    case EditAction::erase_line:
      return erase(line);
    case EditAction::tab:
      return tab(line);
    case EditAction::insert_toggle:
      line.insert_mode = !line.insert_mode;
      return {};
    // Not edits of the line: the editor acts on them.
    case EditAction::insert:
    case EditAction::break_line:
    case EditAction::bell:
    case EditAction::nothing:
    case EditAction::accept:
    case EditAction::key_line_toggle:
    case EditAction::no_effect:
    case EditAction::discard:
      return {};
  }
  return {};
}

}  // namespace quilby

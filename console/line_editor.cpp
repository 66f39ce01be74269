#include "console/line_editor.h"

#include <algorithm>

#include "platform/device_errors.h"

namespace quilby {

namespace {

// Commands of the echo coding: the prefix 255, then the command byte.
constexpr std::uint8_t echo_prefix = 255;
constexpr std::uint8_t echo_key_line = 21;

constexpr int tab_stop = 8;
// The wait ends when a key, a control event or a signal comes, and only then.
constexpr int key_wait_without_limit = -1;

// Words are runs of ASCII letters and digits; every other byte separates.
bool word_byte(std::uint8_t b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
}

// ---------------------------------------------------------------- edit commands
//
// Each changes the model only, and says what the redraw needs; nothing when
// the line stays as it was.

void remove_byte(LineModel& line, int at) {
  std::copy(line.bytes.begin() + at + 1, line.bytes.begin() + line.length, line.bytes.begin() + at);
  --line.length;
}

// A run goes in at the cursor, inserted or over the bytes there. A run that
// would make the line longer than its limit is refused whole.
std::optional<LineChange> place_run(LineModel& line, const std::uint8_t* run, int count) {
  const int p = line.position;
  const int n = line.length;
  auto* bytes = line.bytes.data();
  if (line.insert_mode) {
    if (n + count > max_line_length) return std::nullopt;
    std::copy_backward(bytes + p, bytes + n, bytes + n + count);
    line.length = n + count;
  } else {
    if (p + count > max_line_length) return std::nullopt;
    line.length = std::max(n, p + count);
  }
  std::copy_n(run, count, bytes + p);
  line.position = p + count;
  return LineChange{p, p, n};
}

LineChange go_to_start(LineModel& line) {
  const LineChange change{line.position, line.position, line.length};
  line.position = 0;
  return change;
}

LineChange go_to_end(LineModel& line) {
  const LineChange change{line.position, line.position, line.length};
  line.position = line.length;
  return change;
}

// Backspace takes the byte before the cursor; at the start of the line it
// takes the one under it.
std::optional<LineChange> delete_left(LineModel& line) {
  if (line.length == 0) return std::nullopt;
  LineChange change{0, line.position, line.length};
  const int at = line.position > 0 ? line.position - 1 : 0;
  remove_byte(line, at);
  line.position = at;
  change.start = at;
  return change;
}

std::optional<LineChange> delete_under(LineModel& line) {
  if (line.position == line.length) return std::nullopt;
  const LineChange change{line.position, line.position, line.length};
  remove_byte(line, line.position);
  return change;
}

LineChange cut_at_cursor(LineModel& line) {
  const LineChange change{line.position, line.position, line.length};
  line.length = line.position;
  return change;
}

LineChange erase(LineModel& line) {
  const LineChange change{0, line.position, line.length};
  line.length = 0;
  line.position = 0;
  return change;
}

}  // namespace

LineEditor::LineEditor(Console& console, Platform& platform, RuntimeServices& runtime,
                       InputLineEnds line_ends)
    : console_(console), platform_(platform), runtime_(runtime), line_ends_(line_ends) {}

// ---------------------------------------------------------------- main loop

TypedLine LineEditor::read_line() {
  // A new, empty line; the bytes past its length are never read.
  line_.length = 0;
  line_.position = 0;
  line_.insert_mode = false;
  pending_length_ = 0;
  console_.set_echo_screen_only(true);
  console_.set_echo_coding(true);
  // After a full row the line starts at column 1 of the next one.
  if (console_.cursor_column() == Console::width + 1) {
    console_.put_char(' ');
    move_left(1);
  }
  const bool from_keyboard = !console_.input_redirected();

  for (;;) {
    // Typed-ahead bytes gather while more keys wait, and go in together.
    if (from_keyboard && pending_length_ > 0 && !key_waiting()) put_pending_run();
    if (!from_keyboard) take_plain_input_bytes();

    const KeyAction key = next_key_action();
    switch (key.action) {
      case EditAction::insert:
        add_to_pending_run(key.byte);
        continue;
      case EditAction::discard:
        continue;
      default:
        break;
    }
    put_pending_run();
    if (key.ends_insert) line_.insert_mode = false;
    if (key.action == EditAction::accept) return accept();
    perform(key.action);
  }
}

// ---------------------------------------------------------------- keys

bool LineEditor::key_waiting() {
  if (!held_key_) held_key_ = platform_.next_key();
  return held_key_.has_value();
}

Key LineEditor::wait_for_key() {
  console_.set_cursor_shape(line_.insert_mode ? CursorShape::block : CursorShape::underline);
  bool shown = false;
  for (;;) {
    runtime_.break_check();
    if (key_waiting()) break;
    if (!shown) {
      console_.flush();
      shown = true;
    }
    platform_.wait_for_key(key_wait_without_limit);
  }
  console_.set_cursor_shape(CursorShape::hidden);
  const Key key = *held_key_;
  held_key_.reset();
  return key;
}

KeyAction LineEditor::next_key_action() {
  if (!console_.input_redirected()) return classify_key(wait_for_key());
  // A redirected input is read without a break check; the next statement
  // makes it.
  if (input_next_ == input_size_) {
    if (input_size_ != 0) byte_before_input_ = input_[input_size_ - 1];
    fill_input();
  }
  const std::uint8_t previous = input_next_ != 0 ? input_[input_next_ - 1] : byte_before_input_;
  return classify_input_byte(input_[input_next_++], previous, line_ends_);
}

// The plain characters that stand next in the bytes read ahead go into the
// pending run straight away, just as next_key_action would hand them over
// one at a time; the first other byte stays for next_key_action.
void LineEditor::take_plain_input_bytes() {
  const std::uint8_t* const bytes = input_.data();
  std::size_t end = input_next_;
  while (end < input_size_ && plain_input_byte(bytes[end])) ++end;
  const std::uint8_t* from = bytes + input_next_;
  auto count = static_cast<int>(end - input_next_);
  input_next_ = end;
  // As add_to_pending_run does byte by byte: a full run goes in when the
  // next byte comes.
  while (count > 0) {
    if (pending_length_ == max_pending_run) put_pending_run();
    const int taken = std::min(count, max_pending_run - pending_length_);
    std::copy_n(from, taken, pending_run_.begin() + pending_length_);
    pending_length_ += taken;
    from += taken;
    count -= taken;
  }
}

// A pipe may keep us waiting for its next bytes: what was written so far
// goes out first. A signal that breaks into the wait (the interrupt key, the
// end of the process) is acted on at once, and so is one that came while a
// block was read, so that an endless input still ends; the bytes of a block
// are taken without a break check between them. A read that fails is a
// device error; only the real end of the input is its end.
void LineEditor::fill_input() {
  console_.flush();
  for (;;) {
    const Platform::ReadResult read = platform_.read_input(input_.data(), input_.size());
    if (read.error != 0) read_failed();
    if (read.count != 0) {
      input_size_ = read.count;
      input_next_ = 0;
    }
    if (read.interrupted) runtime_.break_check();
    if (read.count != 0) return;
    if (!read.interrupted) stop_at_input_end();
  }
}

// ---------------------------------------------------------------- runs

void LineEditor::add_to_pending_run(std::uint8_t byte) {
  if (pending_length_ == max_pending_run) put_pending_run();
  pending_run_[static_cast<std::size_t>(pending_length_++)] = byte;
}

void LineEditor::put_pending_run() {
  if (pending_length_ == 0) return;
  const int count = pending_length_;
  pending_length_ = 0;
  put_run(pending_run_.data(), count);
}

void LineEditor::put_run(const std::uint8_t* run, int count) {
  if (const auto change = place_run(line_, run, count)) {
    redraw(*change);
  } else {
    console_.sound_bell();
  }
}

// ---------------------------------------------------------------- actions

void LineEditor::perform(EditAction action) {
  switch (action) {
    case EditAction::left: step_left(); break;
    case EditAction::right: step_right(); break;
    case EditAction::word_left: word_left(); break;
    case EditAction::word_right: word_right(); break;
    case EditAction::start_of_line: redraw(go_to_start(line_)); break;
    case EditAction::end_of_line: redraw(go_to_end(line_)); break;
    case EditAction::delete_left: apply(delete_left(line_)); break;
    case EditAction::delete_under: apply(delete_under(line_)); break;
    case EditAction::delete_to_end: redraw(cut_at_cursor(line_)); break;
    case EditAction::erase_line: redraw(erase(line_)); break;
    case EditAction::tab: tab(); break;
    case EditAction::insert_toggle: line_.insert_mode = !line_.insert_mode; break;
    case EditAction::key_line_toggle: toggle_key_line(); break;
    case EditAction::bell: console_.sound_bell(); break;
    case EditAction::break_line: stop_on_break(); break;
    case EditAction::nothing:
    case EditAction::no_effect:
    // Handled by the main loop.
    case EditAction::insert:
    case EditAction::accept:
    case EditAction::discard:
      break;
  }
}

void LineEditor::apply(std::optional<LineChange> change) {
  if (change) redraw(*change);
}

void LineEditor::step_left() {
  if (line_.position == 0) return;
  --line_.position;
  move_left(1);
}

// Over the byte under the cursor by writing it again. At the end of the
// line, Right types a blank.
void LineEditor::step_right() {
  if (line_.position == line_.length) {
    add_to_pending_run(' ');
    return;
  }
  put_byte(line_.bytes[static_cast<std::size_t>(line_.position)]);
  ++line_.position;
  show_cursor_cell();
}

void LineEditor::word_left() {
  const auto before = [this] { return line_.bytes[static_cast<std::size_t>(line_.position - 1)]; };
  while (line_.position > 0 && !word_byte(before())) step_left();
  while (line_.position > 0 && word_byte(before())) step_left();
}

void LineEditor::word_right() {
  const auto under = [this] { return line_.bytes[static_cast<std::size_t>(line_.position)]; };
  while (line_.position < line_.length && word_byte(under())) step_right();
  while (line_.position < line_.length && !word_byte(under())) step_right();
}

// Blanks to the next multiple of 8, inserted or overwriting like typed ones.
void LineEditor::tab() {
  static constexpr std::uint8_t blanks[tab_stop] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  put_run(blanks, tab_stop - line_.position % tab_stop);
}

void LineEditor::toggle_key_line() {
  console_.put_char(echo_prefix);
  console_.put_char(echo_key_line);
}

// ---------------------------------------------------------------- endings

// The line is written once more with the screen-only echo off, so that a
// redirected output or the printer gets it; then the cursor goes back to
// where Enter found it. The way back to the start of the line only places
// the cursor: writing the bytes after it on the way would put them into the
// output twice.
TypedLine LineEditor::accept() {
  const int row = console_.cursor_row();
  const int column = console_.cursor_column();
  const std::uint64_t scrolls = console_.grid().scrolls;
  console_.set_echo_screen_only(false);
  if (console_.output_redirected() || console_.printer_echo()) {
    move_left(line_.position);
    line_.position = 0;
  }
  redraw(go_to_end(line_));
  // The cell moves up with the window when the way to the end scrolled it.
  const auto moved_up = static_cast<int>(console_.grid().scrolls - scrolls);
  console_.set_cursor(std::max(row - moved_up, Console::window_top), column);
  console_.set_echo_coding(false);

  TypedLine typed;
  std::copy_n(line_.bytes.begin(), line_.length, typed.bytes.begin());
  typed.length = line_.length;
  return typed;
}

void LineEditor::stop_on_break() {
  redraw(go_to_end(line_));
  leave_echo_modes();
  runtime_.break_stop();
}

// What was read of the last line is shown, with the cursor after it, and
// lost.
void LineEditor::stop_at_input_end() {
  put_pending_run();
  redraw(go_to_end(line_));
  leave_echo_modes();
  runtime_.fatal_error(error_input_past_end, console_.location());
}

// Whatever the reason (EIO, EISDIR, EBADF), the input could not be read: a
// device I/O error, at the call that waits for the line.
void LineEditor::read_failed() {
  put_pending_run();
  redraw(go_to_end(line_));
  leave_echo_modes();
  runtime_.fatal_error(error_device_io, console_.location());
}

void LineEditor::leave_echo_modes() {
  console_.set_echo_screen_only(false);
  console_.set_echo_coding(false);
}

// ---------------------------------------------------------------- redraw
//
// Position i of the line is shown i cells on from the cell where the line
// began, wrapping at the end of a row; the cursor stands on the cell of the
// position. The editor keeps no screen coordinates: it moves the Console's
// cursor from where it is.

void LineEditor::redraw(const LineChange& change) {
  if (console_.echo_dropped()) return;
  // Back to the first byte that may have changed, then write it and all
  // after it.
  move_left(change.old_position - change.start);
  if (change.start < line_.length) {
    console_.put_line_characters(line_.bytes.data() + change.start,
                                 static_cast<std::size_t>(line_.length - change.start));
  }
  // Blank the cells of bytes that are gone.
  const int gone = change.old_length - line_.length;
  if (gone > 0) {
    for (int i = 0; i < gone; ++i) console_.put_char(' ');
    move_left(gone);
  }
  // Back to the cursor's position.
  const int back = line_.length - line_.position;
  if (back > 0) {
    move_left(back);
  } else {
    show_cursor_cell();
  }
}

// After the last column of a row the cursor would stand in column 81; it is
// shown at column 1 of the next row instead, by writing that cell (which
// scrolls the window at its bottom) and stepping back onto it.
void LineEditor::show_cursor_cell() {
  if (console_.cursor_column() != Console::width + 1) return;
  put_byte(line_.position < line_.length ? line_.bytes[static_cast<std::size_t>(line_.position)]
                                         : std::uint8_t{' '});
  move_left(1);
}

void LineEditor::move_left(int times) {
  if (console_.echo_dropped()) return;
  console_.put_cursor_left(times);
}

// Every byte of the line is a character; 255 is the prefix of the echo
// coding, so it goes as a pair.
void LineEditor::put_byte(std::uint8_t byte) {
  if (console_.echo_dropped()) return;
  console_.put_line_characters(&byte, 1);
}

}  // namespace quilby

#include "console/line_editor.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <tuple>

#include "console/byte_words.h"

namespace quilby {

LineEditor::LineEditor(Console& console, KeySource& keys, RuntimeServices& runtime)
    : console_(console), keys_(keys), runtime_(runtime) {}

// ---------------------------------------------------------------- main loop

TypedLine LineEditor::read_line() {
  // With both standard streams redirected nothing is drawn while a line is
  // typed, and a new line draws nothing either: a whole line of plain
  // characters that the input holds, up to the carriage return that ends
  // it, goes in at once and is written as Enter writes it.
  if (console_.editing_echo_dropped() && console_.coding_goes_straight()) {
    const std::span<const std::uint8_t> characters = keys_.take_characters();
    if (characters.size() <= static_cast<std::size_t>(max_line_length) && keys_.take_line_end()) {
      start_line();
      // A short line is copied as the block it stands in, the same for
      // every length.
      if (characters.size() <= KeySource::line_block) {
        std::memcpy(line_.bytes.data(), characters.data(), KeySource::line_block);
        line_.length = static_cast<int>(characters.size());
        line_.position = line_.length;
      } else {
        place_run(line_, characters.data(), static_cast<int>(characters.size()));
      }
      accept_run_to_stream();
      return typed_line();
    }
    begin_line();
    return edit_line(characters);
  }
  begin_line();
  return edit_line(keys_.take_characters());
}

// The main loop, from the characters that stood first.
TypedLine LineEditor::edit_line(std::span<const std::uint8_t> characters) {
  for (;;) {
    add_to_pending_run(characters);
    const NextKey next = keys_.next_key(line_.insert_mode ? CursorShape::block : CursorShape::underline);
    if (next.ending_error != 0) {
      stop_at_input_end(next.ending_error);
    } else if (next.interrupted) {
      // A break taken now shows what was read before it.
      put_pending_run();
      runtime_.break_check();
    } else if (act_on(next.action)) {
      return accept();
    }
    // Typed-ahead bytes gather while more keys wait, and go in together.
    if (pending_length_ > 0 && !keys_.key_waiting()) put_pending_run();
    characters = keys_.take_characters();
  }
}

// A new, empty line under both echo modes; the bytes past its length are
// never read.
void LineEditor::begin_line() {
  start_line();
  console_.set_echo(EchoModes::editing);
  // After a full row the line starts at column 1 of the next one.
  if (console_.screen().cursor_column() == TextScreen::width + 1) {
    console_.put_char(' ');
    console_.put_cursor_left(1);
  }
}

void LineEditor::start_line() {
  line_.length = 0;
  line_.position = 0;
  line_.insert_mode = false;
  pending_length_ = 0;
  provisional_ = 0;
}

bool LineEditor::act_on(KeyAction key) {
  switch (key.action) {
    case EditAction::insert:
      add_to_pending_run(key.byte);
      return false;
    case EditAction::discard:
      return false;
    default:
      break;
  }
  put_pending_run();
  if (key.ends_insert) line_.insert_mode = false;
  if (key.action == EditAction::accept) return true;
  perform(key.action);
  return false;
}

void LineEditor::perform(EditAction action) {
  switch (action) {
    case EditAction::right:
      // At the end of the line, Right types a blank.
      if (line_.position == line_.length) {
        add_to_pending_run(' ');
        return;
      }
      break;
    case EditAction::bell:
      console_.sound_bell();
      return;
    case EditAction::key_line_toggle:
      console_.put_command(ControlCode::key_line);
      return;
    case EditAction::break_line:
      stop_on_break();
      return;
    default:
      break;
  }
  redraw(edit(line_, action));
}

// ---------------------------------------------------------------- runs

void LineEditor::add_to_pending_run(std::uint8_t byte) {
  if (provisional_ > 0) take_back_provisional();
  if (pending_length_ == max_pending_run) put_pending_run();
  pending_run_[static_cast<std::size_t>(pending_length_++)] = byte;
}

// A run is short enough for copies without a call.
static_assert(static_cast<std::size_t>(max_pending_run) <= byte_words::short_run_limit);

// As byte by byte: a full run goes in when the next byte comes. With
// nothing drawn, bytes that the line takes whole go in at once at its end:
// the line that runs of 16 would make, none of which is refused. The bytes
// of the last run that is not full are provisional: runs of 16 would still
// hold them, and they go back into the pending run when more bytes come
// before it is put, so that the runs and their bells stay those of 16 (a
// next key always comes between two stretches).
void LineEditor::add_to_pending_run(std::span<const std::uint8_t> bytes) {
  if (pending_length_ == 0 && !bytes.empty() && console_.echo_dropped() && line_.position == line_.length) {
    const auto room = static_cast<std::size_t>(max_line_length - line_.length);
    if (bytes.size() <= room) {
      const int count = static_cast<int>(bytes.size());
      place_run(line_, bytes.data(), count);
      static_assert(std::has_single_bit(static_cast<unsigned>(max_pending_run)));
      provisional_ = count & (max_pending_run - 1);  // count % max_pending_run
      return;
    }
    // More than the line takes: its full runs while they fit, the bell for
    // each of the others, and the rest into the pending run.
    constexpr auto run = static_cast<std::size_t>(max_pending_run);
    const std::size_t full_runs = bytes.size() / run;
    const std::size_t fitting = std::min(full_runs, room / run);
    if (fitting > 0) place_run(line_, bytes.data(), static_cast<int>(fitting * run));
    for (std::size_t refused = fitting; refused < full_runs; ++refused) console_.sound_bell();
    bytes = bytes.subspan(full_runs * run);
  }
  while (!bytes.empty()) {
    if (pending_length_ == max_pending_run) put_pending_run();
    const std::size_t taken = std::min(bytes.size(), static_cast<std::size_t>(max_pending_run - pending_length_));
    byte_words::copy_short_run(pending_run_.data() + pending_length_, bytes.data(), taken);
    pending_length_ += static_cast<int>(taken);
    bytes = bytes.subspan(taken);
  }
}

void LineEditor::take_back_provisional() {
  line_.length -= provisional_;
  line_.position = line_.length;
  byte_words::copy_short_run(pending_run_.data(), line_.bytes.data() + line_.length,
                             static_cast<std::size_t>(provisional_));
  pending_length_ = provisional_;
  provisional_ = 0;
}

void LineEditor::put_pending_run() {
  provisional_ = 0;  // the line keeps them: they are put
  if (pending_length_ == 0) return;
  const int count = pending_length_;
  pending_length_ = 0;
  redraw(place_run(line_, pending_run_.data(), count));
}

// ---------------------------------------------------------------- endings

// The line is written once more with the screen-only echo off, so that a
// redirected output or the printer gets it; then the cursor goes back to
// where Enter found it. The way back to the start of the line only places
// the cursor: writing the bytes after it on the way would put them into the
// output twice.
TypedLine LineEditor::accept() {
  if (console_.coding_goes_straight()) {
    accept_to_stream();
  } else {
    TextScreen& screen = console_.screen();
    const int row = screen.cursor_row();
    const int column = screen.cursor_column();
    const std::uint64_t scrolls = screen.grid().scrolls;
    console_.set_echo(EchoModes::coding);
    if (console_.output_redirected() || console_.printer_echo()) redraw(move_to(line_, 0));
    redraw(edit(line_, EditAction::end_of_line));
    // The cell moves up with the window when the way to the end scrolled it.
    const auto moved_up = static_cast<int>(screen.grid().scrolls - scrolls);
    screen.set_cursor(std::max(row - moved_up, TextScreen::window_top), column);
    console_.set_echo(EchoModes::none);
  }

  return typed_line();
}

// The same when the echo coding goes to the stream alone: there the moves
// of the cursor place it nowhere and the screen stays as it is, so the way
// back to the start and on to the end is the line written once, whole, and
// the cursor's cell shown when the line ends a row, as the end of that way
// shows it.
void LineEditor::accept_to_stream() {
  console_.set_echo(EchoModes::coding);
  line_.position = line_.length;
  // A line of up to 16 bytes is taken from the first 16 of the array.
  const auto length = static_cast<std::size_t>(line_.length);
  static_assert(std::tuple_size_v<decltype(line_.bytes)> >= 16);
  if (length > 16 || !console_.put_line_block(line_.bytes.data(), length)) {
    console_.put_line_characters(line_.bytes.data(), length);
  }
  show_cursor_cell();
  console_.set_echo(EchoModes::none);
}

// The same for a line that one run of characters made, which holds no byte
// below 32: when the cell after it needs no showing, it is written as one
// copy, with no byte looked at.
static_assert(std::tuple_size_v<decltype(LineModel::bytes)> >= Console::entered_block &&
              std::tuple_size_v<decltype(LineModel::bytes)> >= KeySource::line_block);
void LineEditor::accept_run_to_stream() {
  if (console_.screen().cursor_column() != TextScreen::width + 1 &&
      console_.put_entered_characters(line_.bytes.data(), static_cast<std::size_t>(line_.length))) {
    line_.position = line_.length;
    return;
  }
  accept_to_stream();
}

void LineEditor::stop_on_break() {
  redraw(edit(line_, EditAction::end_of_line));
  console_.set_echo(EchoModes::none);
  runtime_.break_stop();
}

// What was read of the last line is shown, with the cursor after it, and
// lost.
void LineEditor::stop_at_input_end(int error) {
  put_pending_run();
  redraw(edit(line_, EditAction::end_of_line));
  console_.set_echo(EchoModes::none);
  runtime_.fatal_error(error, console_.location());
}

// ---------------------------------------------------------------- redraw
//
// Position i of the line is shown i cells on from the cell where the line
// began, wrapping at the end of a row; the cursor stands on the cell of the
// position. The editor keeps no screen coordinates: it moves the Console's
// cursor from where it is.

void LineEditor::draw_right(const LineChange& change) {
  console_.put_line_characters(line_.bytes.data() + change.old_position,
                               static_cast<std::size_t>(line_.position - change.old_position));
  show_cursor_cell();
}

void LineEditor::draw_rewrite(const LineChange& change) {
  // Back to the first byte that may have changed, then write it and all
  // after it.
  console_.put_cursor_left(change.old_position - change.start);
  if (change.start < line_.length) {
    console_.put_line_characters(line_.bytes.data() + change.start,
                                 static_cast<std::size_t>(line_.length - change.start));
  }
  // Blank the cells of bytes that are gone.
  const int gone = change.old_length - line_.length;
  if (gone > 0) {
    for (int i = 0; i < gone; ++i) console_.put_char(' ');
    console_.put_cursor_left(gone);
  }
  // Back to the cursor's position.
  const int back = line_.length - line_.position;
  if (back > 0) {
    console_.put_cursor_left(back);
  } else {
    show_cursor_cell();
  }
}

// After the last column of a row the cursor would stand in column 81; it is
// shown at column 1 of the next row instead, by writing that cell (which
// scrolls the window at its bottom) and stepping back onto it.
void LineEditor::show_cell_after_row() {
  const std::uint8_t under =
      line_.position < line_.length ? line_.bytes[static_cast<std::size_t>(line_.position)] : std::uint8_t{' '};
  console_.put_line_characters(&under, 1);
  console_.put_cursor_left(1);
}

}  // namespace quilby

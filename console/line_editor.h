// The line editor: reads one line where the cursor stands, taking the
// actions of keys from a key source, and lets the user move, insert,
// overwrite and delete in it before Enter. Every change of the line model
// is drawn at once by one redraw, through the Console's put_char under the
// echo modes, the line wrapping over as many rows as it needs.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/console.h"
#include "console/host.h"
#include "console/key_source.h"
#include "console/line_model.h"

namespace quilby {

// Bytes that arrive while more keys wait are put into the line together.
inline constexpr int max_pending_run = 16;

// The line as Enter hands it over: 0 to 255 bytes, those of the editor's
// own line, which stay as they are until its next read_line: the line is
// handed over without a copy.
struct TypedLine {
  const std::uint8_t* bytes = nullptr;
  int length = 0;
  std::string_view view() const {
    return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)};
  }
};

class LineEditor {
 public:
  LineEditor(Console& console, KeySource& keys, RuntimeServices& runtime);
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // Returns only on Enter. Ctrl+C, a pending break and the end of a
  // redirected input end the program from inside.
  TypedLine read_line();

  // The line being edited, for checks from outside while a key is awaited.
  const LineModel& model() const { return line_; }

 private:
  void begin_line();
  // Whether the key was the one that ends the line.
  bool act_on(KeyAction key);
  void perform(EditAction action);

  // The pending run: typed bytes not yet in the line.
  void add_to_pending_run(std::uint8_t byte);
  void add_to_pending_run(std::span<const std::uint8_t> bytes);
  void put_pending_run();
  void take_back_provisional();
  // An empty line, nothing pending; begin_line also sets the echo modes
  // and the start cell.
  void start_line();
  TypedLine edit_line(std::span<const std::uint8_t> characters);

  TypedLine accept();
  void accept_to_stream();
  void accept_run_to_stream();
  TypedLine typed_line() const { return {line_.bytes.data(), line_.length}; }
  // These two end the program through the run-time; they do not return.
  void stop_on_break();
  // A redirected input ended or could not be read: `error` says which.
  void stop_at_input_end(int error);

  // Screen output: the redraw rules, all here. With both standard streams
  // redirected nothing is drawn, and the cursor stays.
  void redraw(const LineChange& change) {
    switch (change.kind) {
      case LineChange::Kind::none:
        return;
      case LineChange::Kind::bell:
        console_.sound_bell();
        return;
      case LineChange::Kind::move:
        // Left only places the cursor; right writes each byte it passes
        // again.
        if (line_.position < change.old_position) {
          console_.put_cursor_left(change.old_position - line_.position);
        } else if (!console_.echo_dropped()) {
          draw_right(change);
        }
        return;
      case LineChange::Kind::rewrite:
        if (!console_.echo_dropped()) draw_rewrite(change);
        return;
    }
  }
  void draw_right(const LineChange& change);
  void draw_rewrite(const LineChange& change);
  // The cursor after the last column of a row is shown on the next row.
  void show_cursor_cell() {
    if (console_.screen().cursor_column() == TextScreen::width + 1) show_cell_after_row();
  }
  void show_cell_after_row();

  Console& console_;
  KeySource& keys_;
  RuntimeServices& runtime_;

  LineModel line_;
  std::array<std::uint8_t, max_pending_run> pending_run_{};
  int pending_length_ = 0;
  // The last bytes of the line that went in at once with a stretch of
  // bytes, which runs of 16 would still hold in the pending run.
  int provisional_ = 0;
};

}  // namespace quilby

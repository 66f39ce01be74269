// The line editor: reads one line where the cursor stands, from the keyboard
// or from a redirected standard input, and lets the user move, insert,
// overwrite and delete in it before Enter. Every change is drawn at once
// through the Console's put_char under the echo modes, the line wrapping
// over as many rows as it needs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "console/host.h"
#include "console/key_table.h"
#include "platform/key.h"
#include "platform/platform.h"

namespace quilby {

inline constexpr int max_line_length = 255;
// Bytes that arrive while more keys wait are put into the line together.
inline constexpr int max_pending_run = 16;

// The line as Enter hands it over: 0 to 255 bytes. Those past `length` are
// left unset.
struct TypedLine {
  std::array<std::uint8_t, max_line_length> bytes;
  int length = 0;
  std::string_view view() const {
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(length)};
  }
};

// The line being edited, as data. The edit commands change only this; the
// editor's redraw turns each change into screen output.
struct LineModel {
  std::array<std::uint8_t, max_line_length> bytes{};
  int length = 0;
  int position = 0;  // the byte under the cursor; `length` is after the last
  bool insert_mode = false;
};

// What a change to the line leaves for the redraw: the first position whose
// byte may have changed (never after the old position), and the position
// and length before it. The new ones are in the model.
struct LineChange {
  int start = 0;
  int old_position = 0;
  int old_length = 0;
};

class LineEditor {
 public:
  LineEditor(Console& console, Platform& platform, RuntimeServices& runtime,
             InputLineEnds line_ends = InputLineEnds::carriage_return);
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // Returns only on Enter. Ctrl+C, a pending break and the end of a
  // redirected input end the program from inside.
  TypedLine read_line();

  // The line being edited, for checks from outside while a key is awaited.
  const LineModel& model() const { return line_; }

 private:
  // Where the keys come from.
  bool key_waiting();
  Key wait_for_key();
  KeyAction next_key_action();
  void fill_input();
  void take_plain_input_bytes();

  // The pending run and runs of bytes.
  void add_to_pending_run(std::uint8_t byte);
  void put_pending_run();
  void put_run(const std::uint8_t* run, int count);

  void perform(EditAction action);
  void step_left();
  void step_right();
  void word_left();
  void word_right();
  void tab();
  void toggle_key_line();
  void apply(std::optional<LineChange> change);

  TypedLine accept();
  // These two end the program through the run-time; they do not return.
  void stop_on_break();
  void stop_at_input_end();
  void read_failed();
  void leave_echo_modes();

  // Screen output: the redraw rules, all here.
  void redraw(const LineChange& change);
  void show_cursor_cell();
  void move_left(int times);
  void put_byte(std::uint8_t byte);

  Console& console_;
  Platform& platform_;
  RuntimeServices& runtime_;

  LineModel line_;
  std::array<std::uint8_t, max_pending_run> pending_run_{};
  int pending_length_ = 0;
  std::optional<Key> held_key_;  // taken from the keyboard to see whether one waits

  // The bytes of a redirected input read ahead; they outlive a line.
  std::array<std::uint8_t, 64 * 1024> input_{};
  std::size_t input_size_ = 0;
  std::size_t input_next_ = 0;
  // What ends a line of a redirected input, and the byte read before the
  // bytes in input_, which a line feed at their start follows.
  InputLineEnds line_ends_;
  std::uint8_t byte_before_input_ = 0;
};

}  // namespace quilby

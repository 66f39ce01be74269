// The Console: the 80x25 text screen with its cursor, and every character
// the program writes. On a redirected standard output the same operations
// write a byte stream instead, still counting print zones on 80 columns.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/host.h"
#include "console/stream_buffer.h"
#include "platform/platform.h"
#include "platform/screen_grid.h"

namespace quilby {

enum class PrintSeparator : std::uint8_t { comma, semicolon, end_of_line };

struct ConsoleSetup {
  bool output_redirected = false;
  bool input_redirected = false;
};

class Console {
 public:
  static constexpr int width = screen_width;
  static constexpr int screen_rows = screen_height;
  static constexpr int window_top = 1;
  static constexpr int window_bottom = screen_rows - 1;
  static constexpr int zone_width = 14;

  Console(Platform& platform, ConsoleSetup setup);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void set_runtime(RuntimeServices* runtime) { runtime_ = runtime; }

  // Print items and screen control.
  void clear_screen();
  void print_string(std::string_view text, PrintSeparator separator);
  void print_single(float value, PrintSeparator separator);
  void put_char(std::uint8_t c) {
    // The common cases of a redirected output: a plain byte into the
    // buffer, and the line written at Enter, whose cursor moves write
    // nothing there.
    if (plain_stream_ && c >= 32) {
      stream_put(c);
      ++stream_column_;
      return;
    }
    if (coded_stream_) {
      if (!pending_prefix_ && c != prefix_byte && c != 13) {
        stream_put(c);
        ++stream_column_;
        return;
      }
      if (!pending_prefix_ && c == prefix_byte) {
        pending_prefix_ = true;
        return;
      }
      if (pending_prefix_ && places_cursor_only(c)) {
        pending_prefix_ = false;
        return;
      }
    }
    put_char_slow(c);
  }
  void put_text(std::string_view text);
  // Under the echo coding: the cursor left `times` times, as the pairs
  // 255, 29 would move it.
  void put_cursor_left(int times);
  void new_line() {
    // On the plain stream a new line is CR LF, as stream_control writes it.
    if (plain_stream_ && stream_.room() >= 2) {
      stream_.put(13);
      stream_.put(10);
      stream_column_ = 1;
      return;
    }
    put_char(13);
  }
  // The bytes of an edited line, each a character of the echo coding, so
  // 255 goes as the pair 255, 255; the same as put_char for each.
  void put_line_characters(const std::uint8_t* bytes, std::size_t count);
  void sound_bell();
  int print_column() const {
    return setup_.output_redirected ? stream_column_ - 1 : cursor_column_ - 1;
  }

  // The program's call that the output from now on belongs to.
  void locate(CodeLocation where);
  CodeLocation location() const { return location_; }

  // Writes the redirected output out and brings the screen up to date.
  // Called before every wait for a key, while paused and at the end.
  void flush();

  // Messages of the run-time: written raw to standard output, on the screen
  // at the cursor. Only their line ends move the Console's cursor.
  void write_message(std::string_view text);
  void message_line_end();

  // The function-key line on the row below the text window.
  bool key_line_shown() const { return key_line_shown_; }
  void toggle_key_line();

  // State read and set by the line editor and the run-time.
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  void set_cursor(int row, int column) {
    cursor_row_ = row;
    cursor_column_ = column;
  }
  void set_cursor_shape(CursorShape shape) { grid_.cursor_shape = shape; }
  int stream_column() const { return stream_column_; }
  bool output_redirected() const { return setup_.output_redirected; }
  bool input_redirected() const { return setup_.input_redirected; }
  bool printer_echo() const { return printer_echo_; }
  void set_printer_echo(bool on);
  bool echo_screen_only() const { return echo_screen_only_; }
  void set_echo_screen_only(bool on) {
    echo_screen_only_ = on;
    update_plain_stream();
  }
  bool echo_coding() const { return echo_coding_; }
  // The echo goes nowhere: both streams are redirected.
  bool echo_dropped() const {
    return echo_screen_only_ && setup_.output_redirected && setup_.input_redirected;
  }
  void set_echo_coding(bool on) {
    echo_coding_ = on;
    pending_prefix_ = false;
    update_plain_stream();
  }

  const ScreenGrid& grid() const { return grid_; }
  ScreenGrid& grid() { return grid_; }

 private:
  enum class Target : std::uint8_t { screen, stream, none };
  static constexpr std::uint8_t prefix_byte = 255;
  // The commands of the echo coding that move the cursor and write nothing
  // to the stream or the printer.
  static constexpr bool places_cursor_only(std::uint8_t c) {
    return c == 8 || c == 11 || (c >= 28 && c <= 31);
  }

  Target target() const;
  void update_plain_stream() {
    const bool stream = setup_.output_redirected && !echo_screen_only_ && !printer_echo_;
    plain_stream_ = stream && !echo_coding_;
    coded_stream_ = stream && echo_coding_;
  }
  void put_char_slow(std::uint8_t c);
  void put_blanks(int count);
  bool printer_gets_output() const;

  void put_control(std::uint8_t c);  // the control table, to the current target
  void put_coded(std::uint8_t c);    // under the echo coding
  void put_command(std::uint8_t c);  // the byte after a 255 prefix
  void put_coded_character(std::uint8_t c);

  void screen_printable(std::uint8_t c);
  void screen_new_line();
  int screen_tab();  // returns the blanks written
  void screen_cursor_right();
  void screen_cursor_left();
  void clear_text_rows();
  void draw_key_line();
  void show();
  void ring_bell();

  void stream_put(std::uint8_t byte) {
    if (stream_.full()) flush_stream();
    stream_.put(byte);
  }
  void stream_control(std::uint8_t c);
  void flush_stream() { flush_buffer(stream_); }
  void flush_buffer(StreamBuffer& buffer);
  void fail_on(const std::optional<StreamBuffer::Failure>& failure);

  void printer_put(std::uint8_t byte) {
    if (!printer_opened_) open_printer();
    if (printer_.full()) flush_buffer(printer_);
    printer_.put(byte);
  }
  void open_printer();

  Platform& platform_;
  ConsoleSetup setup_;
  RuntimeServices* runtime_ = nullptr;
  ScreenGrid grid_;
  StreamBuffer stream_;
  CodeLocation location_;

  int cursor_row_ = window_top;
  int cursor_column_ = 1;
  int stream_column_ = 1;
  std::uint8_t text_attribute_ = normal_attribute;
  std::uint8_t fill_attribute_ = normal_attribute;
  bool printer_echo_ = false;
  bool printer_opened_ = false;  // at the first echoed byte
  bool echo_screen_only_ = false;
  bool echo_coding_ = false;
  bool pending_prefix_ = false;
  bool plain_stream_ = false;  // bytes of 32 and above go straight to the stream
  bool coded_stream_ = false;  // characters of the echo coding go straight to the stream
  bool key_line_shown_ = false;
  int message_column_ = 0;  // 0: no message in progress
  int new_lines_unshown_ = 0;
  // The echo, written at the same points as the stream; last, away from
  // what the stream's every byte touches.
  StreamBuffer printer_;
};

}  // namespace quilby

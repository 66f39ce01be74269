#include "console/console.h"

#include <algorithm>

#include "console/number_text.h"
#include "platform/device_errors.h"

namespace quilby {

namespace {

constexpr std::uint8_t byte_bell = 7;
constexpr std::uint8_t byte_backspace = 8;
constexpr std::uint8_t byte_tab = 9;
constexpr std::uint8_t byte_line_feed = 10;
constexpr std::uint8_t byte_home = 11;
constexpr std::uint8_t byte_clear = 12;
constexpr std::uint8_t byte_return = 13;
constexpr std::uint8_t byte_key_line = 21;
constexpr std::uint8_t byte_right = 28;
constexpr std::uint8_t byte_left = 29;
constexpr std::uint8_t byte_up = 30;
constexpr std::uint8_t byte_down = 31;
constexpr std::uint8_t byte_prefix = 255;
constexpr int tab_width = 8;
constexpr int key_cell_width = 8;

}  // namespace

Console::Console(Platform& platform, ConsoleSetup setup)
    : platform_(platform),
      setup_(setup),
      stream_(platform),
      printer_(platform, StreamBuffer::Device::printer) {
  update_plain_stream();
}

// ---------------------------------------------------------------- routing

Console::Target Console::target() const {
  if (echo_screen_only_) {
    // The echo of typed keys stays on the screen; with both streams
    // redirected there is nobody to show it to.
    return echo_dropped() ? Target::none : Target::screen;
  }
  return setup_.output_redirected ? Target::stream : Target::screen;
}

// Print output is echoed only when it goes to the screen; the line written
// at Enter is echoed in both cases.
bool Console::printer_gets_output() const {
  return printer_echo_ && !echo_screen_only_ &&
         (!setup_.output_redirected || (echo_coding_ && !setup_.input_redirected));
}

// ---------------------------------------------------------------- put_char

void Console::put_char_slow(std::uint8_t c) {
  if (echo_coding_) {
    put_coded(c);
  } else {
    put_control(c);
  }
}

void Console::put_text(std::string_view text) {
  // On the plain stream the bytes go into the buffer as a block, up to the
  // first control byte, which takes the way of put_char.
  if (plain_stream_ && text.size() <= stream_.room()) {
    const std::size_t plain = stream_.append_plain(text);
    stream_column_ += static_cast<int>(plain);
    text.remove_prefix(plain);
  }
  for (char c : text) put_char(static_cast<std::uint8_t>(c));
}

void Console::put_line_characters(const std::uint8_t* bytes, std::size_t count) {
  // On the coded stream the characters up to the first 255 or 13 go into
  // the buffer as a block; the rest take the way of put_char.
  if (coded_stream_ && !pending_prefix_) {
    std::size_t plain = 0;
    while (plain < count && bytes[plain] != prefix_byte && bytes[plain] != 13) ++plain;
    if (plain <= stream_.room()) {
      stream_.append(bytes, plain);
      stream_column_ += static_cast<int>(plain);
      bytes += plain;
      count -= plain;
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] == prefix_byte) put_char(prefix_byte);
    put_char(bytes[i]);
  }
}

void Console::put_cursor_left(int times) {
  if (coded_stream_) return;  // the stream is the target: a cursor move writes nothing
  for (int i = 0; i < times; ++i) {
    put_char(prefix_byte);
    put_char(29);
  }
}

void Console::put_control(std::uint8_t c) {
  int tab_blanks = 0;
  switch (target()) {
    case Target::stream:
      stream_control(c);
      break;
    case Target::screen:
      switch (c) {
        case byte_bell: ring_bell(); break;
        case byte_tab: tab_blanks = screen_tab(); break;
        case byte_line_feed:
        case byte_return: screen_new_line(); break;
        case byte_home: cursor_row_ = window_top; cursor_column_ = 1; break;
        case byte_clear:
          clear_text_rows();
          draw_key_line();
          cursor_row_ = window_top;
          cursor_column_ = 1;
          break;
        case byte_right: screen_cursor_right(); break;
        case byte_left: screen_cursor_left(); break;
        case byte_up: cursor_row_ = std::max(cursor_row_ - 1, window_top); break;
        case byte_down: cursor_row_ = std::min(cursor_row_ + 1, window_bottom); break;
        default: screen_printable(c); break;
      }
      break;
    case Target::none:
      break;
  }
  if (printer_gets_output()) {
    // A new line is the byte 13 alone; a tab on the screen sends its blanks
    // and then itself.
    if (c == byte_line_feed) c = byte_return;
    for (int i = 0; i < tab_blanks; ++i) printer_put(' ');
    printer_put(c);
  }
}

void Console::put_coded(std::uint8_t c) {
  if (pending_prefix_) {
    pending_prefix_ = false;
    put_command(c);
  } else if (c == byte_prefix) {
    pending_prefix_ = true;
  } else if (c == byte_return) {
    put_control(c);
  } else {
    put_coded_character(c);  // control bytes included
  }
}

void Console::put_coded_character(std::uint8_t c) {
  switch (target()) {
    case Target::stream:
      stream_put(c);
      ++stream_column_;
      break;
    case Target::screen: screen_printable(c); break;
    case Target::none: break;
  }
  if (printer_gets_output()) printer_put(c);
}

void Console::put_command(std::uint8_t c) {
  switch (c) {
    case byte_prefix:
      put_coded_character(c);
      break;
    case byte_bell:
    case byte_tab:
    case byte_line_feed:
    case byte_clear:
    case byte_return:
      put_control(c);
      break;
    // Commands that only place the cursor write nothing to the stream or
    // the printer.
    case byte_home:
      if (target() == Target::screen) {
        cursor_row_ = window_top;
        cursor_column_ = 1;
      }
      break;
    case byte_right:
      if (target() == Target::screen) screen_cursor_right();
      break;
    case byte_left:
      if (target() == Target::screen) screen_cursor_left();
      break;
    case byte_up:
      if (target() == Target::screen) cursor_row_ = std::max(cursor_row_ - 1, window_top);
      break;
    case byte_down:
      if (target() == Target::screen) cursor_row_ = std::min(cursor_row_ + 1, window_bottom);
      break;
    case byte_backspace:
      if (target() == Target::screen && cursor_column_ > 1) {
        --cursor_column_;
        grid_.at(cursor_row_, cursor_column_) = {' ', text_attribute_};
      }
      break;
    case byte_key_line:
      toggle_key_line();
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- screen

void Console::screen_printable(std::uint8_t c) {
  if (cursor_column_ > width) screen_new_line();
  grid_.at(cursor_row_, cursor_column_) = {c, text_attribute_};
  ++cursor_column_;
}

void Console::screen_new_line() {
  cursor_column_ = 1;
  if (cursor_row_ == screen_rows) cursor_row_ = window_bottom;
  if (cursor_row_ == window_bottom) {
    auto* window = &grid_.at(window_top, 1);
    std::copy(window + width, window + width * (window_bottom - window_top + 1), window);
    std::fill_n(&grid_.at(window_bottom, 1), width, Cell{' ', fill_attribute_});
    ++grid_.scrolls;
  } else {
    ++cursor_row_;
  }
  // Long output reaches the terminal a screenful at a time.
  if (++new_lines_unshown_ >= window_bottom) show();
}

int Console::screen_tab() {
  int blanks = 0;
  do {
    screen_printable(' ');
    ++blanks;
  } while ((cursor_column_ - 1) % tab_width != 0);
  return blanks;
}

void Console::screen_cursor_right() {
  if (cursor_column_ < width) {
    ++cursor_column_;
  } else if (cursor_row_ < window_bottom) {
    ++cursor_row_;
    cursor_column_ = 1;
  } else {
    cursor_column_ = width;
  }
}

void Console::screen_cursor_left() {
  if (cursor_column_ > 1) {
    cursor_column_ = std::min(cursor_column_ - 1, width);
  } else if (cursor_row_ > window_top) {
    --cursor_row_;
    cursor_column_ = width;
  }
}

void Console::clear_text_rows() {
  std::fill(&grid_.at(window_top, 1), &grid_.at(window_bottom, width) + 1,
            Cell{' ', fill_attribute_});
}

void Console::clear_screen() {
  clear_text_rows();
  if (key_line_shown_) {
    draw_key_line();
  } else {
    std::fill_n(&grid_.at(screen_rows, 1), width, Cell{' ', fill_attribute_});
  }
  cursor_row_ = window_top;
  cursor_column_ = 1;
}

void Console::toggle_key_line() {
  key_line_shown_ = !key_line_shown_;
  draw_key_line();
}

// Ten cells of eight columns, each the key's number and its label; no key
// has a text in this program, so the labels are blank.
void Console::draw_key_line() {
  if (setup_.output_redirected) return;  // the key line is for the screen only
  Cell* row = &grid_.at(screen_rows, 1);
  if (!key_line_shown_) {
    std::fill_n(row, width, Cell{' ', fill_attribute_});
    return;
  }
  std::fill_n(row, width, Cell{' ', text_attribute_});
  for (int key = 1; key <= width / key_cell_width; ++key) {
    Cell* cell = row + (key - 1) * key_cell_width;
    if (key >= 10) (cell++)->character = static_cast<std::uint8_t>('0' + key / 10);
    cell->character = static_cast<std::uint8_t>('0' + key % 10);
  }
}

void Console::show() {
  grid_.cursor_row = cursor_row_;
  grid_.cursor_column = std::min(message_column_ != 0 ? message_column_ : cursor_column_, width);
  // A terminal that takes no more keeps the show waiting; a signal or a
  // control key breaks in, and is acted on before the show goes on.
  while (!platform_.show(grid_) && runtime_->wait_interrupted()) {
  }
  new_lines_unshown_ = 0;
}

void Console::sound_bell() {
  if (setup_.output_redirected) {
    stream_put(byte_bell);
  } else {
    ring_bell();
  }
}

// The screen is brought up to date first, so the bell sounds after what
// came before it.
void Console::ring_bell() {
  show();
  // The rest of a bell that waited goes with the next show.
  if (!platform_.bell()) show();
}

// ---------------------------------------------------------------- stream

void Console::stream_control(std::uint8_t c) {
  switch (c) {
    case 0:
      break;
    case byte_line_feed:
    case byte_return:
      stream_put(byte_return);
      stream_put(byte_line_feed);
      stream_column_ = 1;
      break;
    case byte_tab:
      stream_put(c);
      stream_column_ = ((stream_column_ + tab_width) / tab_width) * tab_width + 1;
      break;
    case byte_home:
    case byte_clear:
      stream_put(c);
      stream_column_ = 1;
      break;
    default:
      stream_put(c);
      ++stream_column_;
      break;
  }
}

// A device that takes no more keeps the flush waiting; a signal or a control
// key breaks in, and is acted on before the flush goes on.
void Console::flush_buffer(StreamBuffer& buffer) {
  for (;;) {
    fail_on(buffer.flush());
    if (buffer.empty()) return;
    if (!runtime_->wait_interrupted()) {
      buffer.discard();
      return;
    }
  }
}

void Console::fail_on(const std::optional<StreamBuffer::Failure>& failure) {
  if (!failure) return;
  // A write refused without a reason is a device I/O error too.
  runtime_->fatal_error(failure->error != 0 ? device_error_number(failure->error) : error_device_io,
                        failure->where);
}

void Console::locate(CodeLocation where) {
  location_ = where;
  if (auto failure = stream_.locate(where)) fail_on(failure);
  if (printer_echo_) fail_on(printer_.locate(where));
}

void Console::flush() {
  flush_stream();
  flush_buffer(printer_);
  show();
}

// ---------------------------------------------------------------- printer

// The printer is opened at the first byte echoed to it: a printer that
// cannot be opened fails at the call of that byte.
void Console::open_printer() {
  printer_opened_ = true;
  static constexpr std::uint8_t nothing = 0;
  const WriteResult opened = platform_.write_printer(&nothing, 0);
  if (opened.error != 0) runtime_->fatal_error(device_error_number(opened.error), location_);
}

void Console::set_printer_echo(bool on) {
  printer_echo_ = on;
  update_plain_stream();
  // The echo from now on belongs to the call in progress.
  if (on) fail_on(printer_.locate(location_));
}

// ---------------------------------------------------------------- print items

void Console::print_string(std::string_view text, PrintSeparator separator) {
  const int length = static_cast<int>(text.size());
  const int column = print_column();
  // An item that does not fit in what is left of the line starts a new one,
  // unless the line is still empty.
  if (length > width - column && column != 0) new_line();
  if (!text.empty()) put_text(text);
  switch (separator) {
    case PrintSeparator::semicolon:
      break;
    case PrintSeparator::end_of_line:
      new_line();
      break;
    case PrintSeparator::comma: {
      // The next zone is reached only if it still has its full width on
      // this line.
      const int at = print_column();
      const int blanks = zone_width - at % zone_width;
      if (blanks + zone_width <= width - at) {
        put_blanks(blanks);
      } else if (at != 0) {
        new_line();
      }
      break;
    }
  }
}

void Console::put_blanks(int count) {
  static constexpr std::string_view blanks = "              ";
  static_assert(blanks.size() == zone_width);
  put_text(blanks.substr(0, static_cast<std::size_t>(count)));
}

void Console::print_single(float value, PrintSeparator separator) {
  // A number item always ends in a blank; the text leaves room for it.
  NumberText number = format_single(value);
  static_assert(sizeof number.bytes > 13);
  number.bytes[number.length] = ' ';
  print_string({number.bytes.data(), number.length + std::size_t{1}}, separator);
}

// ---------------------------------------------------------------- messages

void Console::write_message(std::string_view text) {
  if (setup_.output_redirected) {
    for (char c : text) stream_put(static_cast<std::uint8_t>(c));
    return;
  }
  for (char c : text) {
    if (message_column_ == 0) message_column_ = cursor_column_;
    if (message_column_ > width) {
      screen_new_line();
      message_column_ = 1;
    }
    grid_.at(cursor_row_, message_column_++) = {static_cast<std::uint8_t>(c), text_attribute_};
  }
}

void Console::message_line_end() {
  if (setup_.output_redirected) {
    stream_put(byte_return);
    stream_put(byte_line_feed);
    return;
  }
  screen_new_line();
  message_column_ = 0;
}

}  // namespace quilby

// The Console: every character the program writes, routed to the text
// screen, to the redirected standard output as a byte stream, and to the
// printer, under the echo modes of the line editor; and the print items with
// their zones, counted on 80 columns on the screen and on the stream alike.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "console/byte_words.h"
#include "console/control_code.h"
#include "console/host.h"
#include "console/number_text.h"
#include "console/plain_text.h"
#include "console/stream_buffer.h"
#include "console/text_screen.h"
#include "platform/platform.h"

namespace quilby {

enum class PrintSeparator : std::uint8_t { comma, semicolon, end_of_line };

struct ConsoleSetup {
  bool output_redirected = false;
  bool input_redirected = false;
};

// The echo modes, as one value. The line editor draws its echo under both;
// at Enter it writes the line once more under the coding alone.
enum class EchoModes : std::uint8_t {
  none = 0,
  // To the screen alone, also when the output is redirected; nowhere when
  // the input is redirected too. Never to the stream or the printer.
  screen_only = 1,
  // Byte 255 is the prefix of a command, and 13 the one control byte.
  coding = 2,
  editing = screen_only | coding,
};

constexpr bool has(EchoModes modes, EchoModes mode) {
  return (static_cast<std::uint8_t>(modes) & static_cast<std::uint8_t>(mode)) != 0;
}

class Console {
 public:
  static constexpr int width = TextScreen::width;
  static constexpr int zone_width = 14;
  // An item of `length` that does not fit in what is left of the line after
  // `column` (0-based) starts a new one, unless the line is still empty.
  static constexpr bool starts_new_line(int length, int column) { return length > width - column && column != 0; }

  Console(Platform& platform, ConsoleSetup setup);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void set_runtime(RuntimeServices* runtime) { runtime_ = runtime; }

  // Print items: one rule for every item (print_item), on the stream's
  // straight route into its buffer at once, otherwise through put_text and
  // new_line.
  void clear_screen() { screen_.clear(); }
  void print_string(std::string_view text, PrintSeparator separator) {
    print_item(RoutedItems{*this}, text, separator);
  }
  // The same for a text known to be plain: on the straight route its bytes
  // are copied as one block of their known size, with no byte looked at.
  [[gnu::always_inline]] void print_string(PlainText text, PrintSeparator separator) {
    if (straight_item_fits(text.size())) {
      print_item(StraightItems{*this}, text.view(), separator);
    } else {
      print_string(text.view(), separator);
    }
  }
  // A number item is its text and a blank, which the fit rule measures
  // with it; a number's text has no control byte.
  void print_single(float value, PrintSeparator separator) {
    std::array<char, sizeof NumberText::bytes> text;
    static_assert(sizeof text > 13);
    const std::size_t length = format_single_item_into(value, text.data());
    // At most 13 characters and the blank, as the copies of the item may rely on.
    if (length > 14) __builtin_unreachable();
    if (straight_item_fits(sizeof text)) {
      print_item(StraightItems{*this, true}, {text.data(), length}, separator);
    } else {
      print_item(RoutedItems{*this}, {text.data(), length}, separator);
    }
  }
  int print_column() const {
    return setup_.output_redirected ? stream_column_ - 1 : screen_.cursor_column() - 1;
  }

  // Character output, each byte by its route.
  void put_char(std::uint8_t c) {
    if (goes_straight(c)) {
      stream_character(c);
    } else {
      put_routed(c);
    }
  }
  void put_text(std::string_view text);
  // A plain text goes into the stream's buffer as one copy of its known
  // size on the straight route.
  void put_text(PlainText text) {
    if (straight_fits(text.size())) {
      stream_.append(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
      stream_column_ += static_cast<int>(text.size());
      return;
    }
    put_text(text.view());
  }
  void new_line() {
    if (route_.straight && !pending_prefix_ && stream_.room() >= 2) {
      stream_new_line();
    } else {
      put_char(byte_of(ControlCode::carriage_return));
    }
  }
  // The bell on its own, whatever the echo modes.
  void sound_bell();

  // The line editor's output under the echo coding: the bytes of a line,
  // each a character (255 goes as the pair 255, 255); the cursor moved left
  // `times` times as the pairs 255, 29 move it; and one command.
  void put_line_characters(const std::uint8_t* bytes, std::size_t count) {
    // On the straight route the characters up to the first that is not one
    // under the coding go into the buffer as a block; the rest take the way
    // of put_char.
    if (route_.straight && route_.coding && !pending_prefix_ && count <= stream_.room()) {
      const std::size_t plain = stream_.append_plain(
          bytes, count, [](byte_words::Lanes16 lanes) { return not_characters_under_coding(lanes); },
          [](std::uint64_t word) { return characters_under_coding(word); },
          [](std::uint8_t c) { return written_as_character(c, true); });
      stream_column_ += static_cast<int>(plain);
      bytes += plain;
      count -= plain;
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (is(bytes[i], ControlCode::prefix)) put_char(bytes[i]);
      put_char(bytes[i]);
    }
  }
  // The same for the first `count` (up to 16) of the 16 bytes at `block`,
  // when they go into the stream's buffer as they are: as one copy of 16,
  // with no byte taken on its own. False, with nothing put, when they do
  // not, or hold a byte that is not a character under the coding.
  bool put_line_block(const std::uint8_t* block, std::size_t count) {
    if constexpr (std::endian::native != std::endian::little) return false;
    if (!route_.straight || !route_.coding || pending_prefix_ || stream_.room() < 16) return false;
    const std::uint64_t first = byte_words::load(block);
    const std::uint64_t second = byte_words::load(block + 8);
    // The marks of the bytes past `count` play no part: a wrong mark lies
    // only after a right one.
    if (((not_characters_under_coding(first) & byte_words::low_bytes(count)) |
         (not_characters_under_coding(second) & byte_words::low_bytes(count > 8 ? count - 8 : 0))) != 0) {
      return false;
    }
    stream_.append_from_block(block, count);
    stream_column_ += static_cast<int>(count);
    return true;
  }
  // The characters of a line at Enter that hold no byte below 32, from the
  // echo modes none, which stay, when the echo coding alone goes to the
  // stream alone (coding_goes_straight): the coding writes each of them as
  // it is there (a 255 too, from the pair it is put as), so they go into the
  // stream's buffer as one copy: of a block of entered_block bytes, in which
  // `bytes` stand, for a line that short. False, with nothing put, when the
  // modes are others or there is no room.
  static constexpr std::size_t entered_block = 32;
  bool put_entered_characters(const std::uint8_t* bytes, std::size_t count) {
    if (echo_ != EchoModes::none || !coding_goes_straight()) return false;
    if (count <= entered_block && stream_.room() >= entered_block) {
      stream_.append_from_block<entered_block>(bytes, count);
    } else if (stream_.room() >= count) {
      stream_.append(bytes, count);
    } else {
      return false;
    }
    stream_column_ += static_cast<int>(count);
    return true;
  }
  void put_cursor_left(int times);
  void put_command(ControlCode command) {
    put_char(byte_of(ControlCode::prefix));
    put_char(byte_of(command));
  }

  EchoModes echo() const { return echo_; }
  void set_echo(EchoModes modes) {
    echo_ = modes;
    take_route();
    // A prefix waits for its command only while the coding lasts.
    if (!route_.coding) pending_prefix_ = false;
  }
  bool printer_echo() const { return printer_echo_; }
  void set_printer_echo(bool on);
  // Nothing that put_char gets is shown anywhere: the echo while both
  // standard streams are redirected.
  bool echo_dropped() const { return route_.target == Target::none; }
  // The same under both echo modes, whatever they are now: the echo of the
  // line editor while a line is typed.
  bool editing_echo_dropped() const {
    return routes_[static_cast<std::uint8_t>(EchoModes::editing)].target == Target::none;
  }
  // Whatever put_char gets under the echo coding alone goes to the stream
  // alone, its characters as they are: the line written at Enter, when the
  // output is redirected and the printer takes no copy.
  bool coding_goes_straight() const { return routes_[static_cast<std::uint8_t>(EchoModes::coding)].straight; }

  // The program's call that the output from now on belongs to.
  void locate(CodeLocation where) {
    location_ = where;
    if (auto failure = stream_.locate(where)) fail_on(failure);
    if (printer_echo_) fail_on(printer_.locate(where));
  }
  CodeLocation location() const { return location_; }

  // Writes the redirected output out and brings the screen up to date.
  // Called before every wait for a key, while paused and at the end.
  void flush();

  // Messages of the run-time: written raw to standard output, on the screen
  // at the cursor. Only their line ends move the Console's cursor.
  void write_message(std::string_view text);
  void message_line_end();

  TextScreen& screen() { return screen_; }
  const TextScreen& screen() const { return screen_; }
  int stream_column() const { return stream_column_; }
  bool output_redirected() const { return setup_.output_redirected; }
  bool input_redirected() const { return setup_.input_redirected; }

 private:
  enum class Target : std::uint8_t { screen, stream, none };
  // Where put_char sends what it gets, decided whenever the echo modes or
  // the printer echo change.
  struct Route {
    Target target = Target::screen;
    bool printer = false;   // a copy of each byte goes to the printer
    bool coding = false;    // the echo coding
    bool straight = false;  // the stream alone: characters go into its buffer as they are
    bool items_straight = false;  // straight without the coding: the way of print items and texts
  };
  static Route route_for(ConsoleSetup setup, EchoModes echo, bool printer_echo);
  void decide_routes();

  // The lanes of sixteen bytes that are no characters under the echo
  // coding, set: the prefix 255 and the carriage return.
  static byte_words::LaneMarks not_characters_under_coding(byte_words::Lanes16 lanes) {
    return (lanes == byte_words::lanes_of(byte_of(ControlCode::prefix))) |
           (lanes == byte_words::lanes_of(byte_of(ControlCode::carriage_return)));
  }
  // Whether each of the eight bytes of `word` is a character under the echo
  // coding: no byte is the prefix 255 or the carriage return.
  static bool characters_under_coding(std::uint64_t word) {
    return byte_words::none_equal(word, byte_of(ControlCode::prefix)) &&
           byte_words::none_equal(word, byte_of(ControlCode::carriage_return));
  }
  // The bytes of `word` that are the prefix 255 or the carriage return,
  // marked by their top bit; exact for the first marked byte.
  static std::uint64_t not_characters_under_coding(std::uint64_t word) {
    return byte_words::equal_marks_from_first(word, byte_of(ControlCode::prefix)) |
           byte_words::equal_marks_from_first(word, byte_of(ControlCode::carriage_return));
  }
  bool goes_straight(std::uint8_t c) const {
    return route_.straight && !pending_prefix_ && written_as_character(c, route_.coding);
  }
  // Print items on the straight route go into the stream's buffer at once,
  // with one room check for the item, the new line before it and its
  // separator (a zone's blanks are copied as a block of 16).
  bool straight_item_fits(std::size_t size) const { return straight_fits(size + 2 + blank_block.size()); }
  // Whether `size` bytes go into the stream's buffer at once, on the way
  // of print items and texts: one comparison with the end that the route
  // gives them.
  bool straight_fits(std::size_t size) const { return stream_.size() + size <= straight_end_; }
  // The buffer's whole capacity on the straight way of print items, else
  // nothing.
  static std::size_t straight_end(const Route& route) { return route.items_straight ? StreamBuffer::capacity : 0; }
  // The route of the echo modes as they are, and the end it gives.
  void take_route() {
    route_ = routes_[static_cast<std::uint8_t>(echo_)];
    straight_end_ = straight_end(route_);
  }

  // The rule of every print item, once: a new line first when the item
  // does not fit in what is left of the line, the item, then its
  // separator: nothing after a semicolon, a new line at the end of the
  // statement, and after a comma the blanks to the next zone, or a new line
  // when that zone no longer has its full width on the line. `Items` puts
  // the bytes: StraightItems or RoutedItems.
  template <class Items>
  [[gnu::always_inline]] static void print_item(Items items, std::string_view text, PrintSeparator separator) {
    if (starts_new_line(static_cast<int>(text.size()), items.column())) items.new_line();
    if (!text.empty()) items.put(text);
    switch (separator) {
      case PrintSeparator::semicolon:
        return;
      case PrintSeparator::end_of_line:
        items.new_line();
        return;
      case PrintSeparator::comma: {
        const int at = items.column();
        if (const int blanks = blanks_to_next_zone(at)) {
          items.put_blanks(blanks);
        } else if (at != 0) {
          items.new_line();
        }
        return;
      }
    }
  }
  // Into the stream's buffer, whose room straight_item_fits checked; the
  // text must be plain.
  struct StraightItems {
    Console& console;
    // The text lies in a block of 16 bytes, which is copied whole.
    bool in_block = false;
    [[gnu::always_inline]] int column() const { return console.stream_column_ - 1; }
    [[gnu::always_inline]] void new_line() { console.stream_new_line(); }
    [[gnu::always_inline]] void put(std::string_view text) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
      if (in_block) {
        console.stream_.append_from_block(bytes, text.size());
      } else {
        console.stream_.append(bytes, text.size());
      }
      console.stream_column_ += static_cast<int>(text.size());
    }
    [[gnu::always_inline]] void put_blanks(int count) {
      console.stream_.append_from_block(blank_block.data(), static_cast<std::size_t>(count));
      console.stream_column_ += count;
    }
  };
  // Every byte by its route.
  struct RoutedItems {
    Console& console;
    int column() const { return console.print_column(); }
    void new_line() { console.new_line(); }
    void put(std::string_view text) { console.put_text(text); }
    void put_blanks(int count) {
      console.put_text({reinterpret_cast<const char*>(blank_block.data()), static_cast<std::size_t>(count)});
    }
  };
  // The blanks from column `at` (from 0) to the next print zone, or 0 when
  // that zone no longer has its full width on the line. The column is
  // never negative: its remainder is taken unsigned, a multiplication.
  static int blanks_to_next_zone(int at) {
    const int blanks = zone_width - static_cast<int>(static_cast<unsigned>(at) % zone_width);
    return blanks + zone_width <= width - at ? blanks : 0;
  }
  // A zone's blanks and two more: a copy of a size known in advance.
  static constexpr std::array<std::uint8_t, 16> blank_block = [] {
    std::array<std::uint8_t, 16> blanks{};
    blanks.fill(' ');
    return blanks;
  }();
  static_assert(blank_block.size() >= zone_width);

  std::size_t put_echoed_characters(std::string_view text);

  void put_routed(std::uint8_t c);
  void put_control(std::uint8_t c);    // the control table, or a character
  void put_after_prefix(std::uint8_t c);
  void put_character(std::uint8_t c);  // a character of the echo coding

  void ring_bell();
  void show();
  void show_each_screenful();

  void stream_character(std::uint8_t c) {
    if (stream_.full()) flush_stream();
    stream_.put(c);
    ++stream_column_;
  }
  [[gnu::always_inline]] void stream_new_line() {
    stream_.put(byte_of(ControlCode::carriage_return));
    stream_.put(byte_of(ControlCode::line_feed));
    stream_column_ = 1;
  }
  void stream_control(std::uint8_t c);
  void stream_put(std::uint8_t byte) {
    if (stream_.full()) flush_stream();
    stream_.put(byte);
  }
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
  TextScreen screen_;
  StreamBuffer stream_;
  CodeLocation location_;

  int stream_column_ = 1;
  bool printer_echo_ = false;
  bool printer_opened_ = false;  // at the first echoed byte
  EchoModes echo_ = EchoModes::none;
  Route route_;
  std::size_t straight_end_ = 0;   // straight_end(route_)
  std::array<Route, 4> routes_{};  // for each value of the echo modes
  bool pending_prefix_ = false;
  std::uint64_t new_lines_shown_ = 0;  // the screen's new lines at the last show
  // The echo, written at the same points as the stream; last, away from
  // what the stream's every byte touches.
  StreamBuffer printer_;
};

}  // namespace quilby

// The screen, the print items and the redirected byte stream.
#include "console/console.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_platform.h"
#include "support/grid_text.h"
#include "support/recording_runtime.h"

namespace quilby {
namespace {

using testing::ProgramEnded;
using testing::RecordingRuntime;
using enum PrintSeparator;

std::string row_text(const Console& console, int row) {
  return testing::row_text(console.screen().grid(), row);
}

struct Screen {
  explicit Screen(ConsoleSetup setup = {}) : console(platform, setup) {
    console.set_runtime(&runtime);
    console.clear_screen();
  }
  FakePlatform platform;
  RecordingRuntime runtime;
  Console console;
};

TEST(PrintItems, FitRuleAndSeparators) {
  struct Case {
    const char* name;
    int column;  // where the cursor stands before the item (1-based)
    std::string text;
    PrintSeparator separator;
    int row_after, column_after;
  };
  const Case cases[] = {
      {"number item that does not fit starts a new line", 78, " 12 ", semicolon, 2, 5},
      {"number item that fits exactly ends in column 80", 77, " 12 ", semicolon, 1, 81},
      {"a whole line at column 1 gives one line break", 1, std::string(80, 'x'), end_of_line, 2, 1},
      {"comma at print column 55 writes one blank", 56, "", comma, 1, 57},
      {"comma at print column 56 starts a new line", 57, "", comma, 2, 1},
      {"comma at print column 0 writes 14 blanks", 1, "", comma, 1, 15},
      {"item longer than a line starts at column 1 and wraps", 10, std::string(90, 'y'), semicolon, 3, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    screen.console.screen().set_cursor(1, c.column);
    screen.console.print_string(c.text, c.separator);
    EXPECT_EQ(screen.console.screen().cursor_row(), c.row_after);
    EXPECT_EQ(screen.console.screen().cursor_column(), c.column_after);
  }
}

TEST(PrintItems, SecondItemAfterFullLineStartsNextRow) {
  Screen screen;
  screen.console.screen().set_cursor(1, 71);
  screen.console.print_string("0123456789", semicolon);
  EXPECT_EQ(screen.console.screen().cursor_column(), 81);
  screen.console.print_string("ab", semicolon);
  EXPECT_EQ(row_text(screen.console, 2), "ab");
  EXPECT_EQ(screen.console.screen().cursor_row(), 2);
  EXPECT_EQ(screen.console.screen().cursor_column(), 3);
}

TEST(PrintItems, NumberItemCarriesTrailingBlank) {
  Screen screen;
  screen.console.print_single(2.0f, semicolon);
  screen.console.print_single(-0.5f, end_of_line);
  EXPECT_EQ(row_text(screen.console, 1), " 2 -.5");
  EXPECT_EQ(screen.console.screen().cursor_row(), 2);
}

TEST(Screen, NewLineOnLastWindowRowScrollsAndKeepsRow25) {
  Screen screen;
  screen.console.screen().grid().at(25, 1).character = '#';
  screen.console.put_text("top");
  screen.console.screen().set_cursor(24, 1);
  screen.console.put_text("bottom");
  screen.console.new_line();
  EXPECT_EQ(row_text(screen.console, 23), "bottom");
  EXPECT_EQ(row_text(screen.console, 24), "");
  EXPECT_EQ(screen.console.screen().grid().at(25, 1).character, '#');
  EXPECT_EQ(screen.console.screen().cursor_row(), 24);
  EXPECT_EQ(screen.console.screen().grid().scrolls, 1u);
}

TEST(Screen, ControlBytes) {
  struct Case {
    const char* name;
    int row, column;
    std::uint8_t byte;
    int row_after, column_after;
  };
  const Case cases[] = {
      {"tab from column 1 stops at 9", 5, 1, 9, 5, 9},
      {"tab from column 80 writes one blank", 5, 80, 9, 5, 81},
      {"tab on a full line wraps first", 5, 81, 9, 6, 9},
      {"line feed is a new line", 5, 10, 10, 6, 1},
      {"11 homes to the window top", 5, 10, 11, 1, 1},
      {"right from the last column goes to the next row", 5, 80, 28, 6, 1},
      {"right at the window bottom stays in the last column", 24, 80, 28, 24, 80},
      {"left from column 1 goes to the row above", 5, 1, 29, 4, 80},
      {"left at the window top stays", 1, 1, 29, 1, 1},
      {"up stops at the window top", 1, 7, 30, 1, 7},
      {"down stops at the window bottom", 24, 7, 31, 24, 7},
      {"backspace is a character", 5, 3, 8, 5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    screen.console.screen().set_cursor(c.row, c.column);
    screen.console.put_char(c.byte);
    EXPECT_EQ(screen.console.screen().cursor_row(), c.row_after);
    EXPECT_EQ(screen.console.screen().cursor_column(), c.column_after);
    EXPECT_EQ(screen.console.screen().grid().scrolls, 0u);
  }
}

TEST(Screen, BellSoundsWithoutMovingTheCursor) {
  Screen screen;
  screen.console.screen().set_cursor(3, 4);
  screen.console.put_char(7);
  EXPECT_EQ(screen.platform.bells, 1);
  EXPECT_EQ(screen.console.screen().cursor_column(), 4);
}

TEST(Screen, ClearScreenRedrawsKeyLineWhileShown) {
  Screen screen;
  screen.console.put_text("text");
  screen.console.screen().toggle_key_line();
  screen.console.clear_screen();
  EXPECT_EQ(row_text(screen.console, 1), "");
  std::string keys;
  for (int key = 1; key <= 9; ++key) keys += std::to_string(key) + "       ";
  keys += "10      ";
  EXPECT_EQ(row_text(screen.console, 25), keys.substr(0, keys.find_last_not_of(' ') + 1));
  screen.console.screen().toggle_key_line();
  EXPECT_EQ(row_text(screen.console, 25), "");
}

TEST(EchoCoding, PrefixCommands) {
  Screen screen;
  Console& console = screen.console;
  console.set_echo(EchoModes::coding);
  console.screen().set_cursor(3, 10);
  console.put_char(255);
  console.put_char(255);
  EXPECT_EQ(console.screen().grid().at(3, 10).character, 255);
  EXPECT_EQ(console.screen().cursor_column(), 11);

  console.put_char(255);
  console.put_char(29);  // left, writes nothing
  EXPECT_EQ(console.screen().cursor_column(), 10);
  EXPECT_EQ(console.screen().grid().at(3, 10).character, 255);

  console.put_char(255);
  console.put_char(8);  // blanks the cell to the left
  EXPECT_EQ(console.screen().cursor_column(), 9);
  EXPECT_EQ(console.screen().grid().at(3, 9).character, ' ');

  console.put_char(7);  // a character, no bell
  EXPECT_EQ(console.screen().grid().at(3, 9).character, 7);
  EXPECT_EQ(screen.platform.bells, 0);

  console.put_char(13);
  EXPECT_EQ(console.screen().cursor_row(), 4);
  EXPECT_EQ(console.screen().cursor_column(), 1);
}

// Where a character goes under each setting of the echo modes and the
// printer echo, with the standard streams redirected or not: the screen, the
// stream, the printer.
TEST(EchoModes, WhereACharacterGoes) {
  struct Case {
    const char* what;
    bool output_redirected;
    bool input_redirected;
    EchoModes echo;
    bool printer_echo;
    bool screen, stream, printer;
  };
  using enum EchoModes;
  const Case cases[] = {
      {"print output on the screen", false, false, none, false, true, false, false},
      {"print output on the screen, echoed", false, false, none, true, true, false, true},
      {"print output to the stream", true, false, none, false, false, true, false},
      {"print output to the stream is not echoed", true, false, none, true, false, true, false},
      {"the echo of typing stays on the screen", false, false, editing, true, true, false, false},
      {"the echo beside a redirected output", true, false, editing, true, true, false, false},
      {"the echo with both redirected goes nowhere", true, true, editing, true, false, false, false},
      {"the echo of a redirected input", false, true, editing, true, true, false, false},
      {"the line at Enter on the screen", false, false, coding, true, true, false, true},
      {"the line at Enter to the stream", true, false, coding, true, false, true, true},
      {"the line at Enter with both redirected", true, true, coding, true, false, true, false},
      {"a new line for the screen alone", true, false, screen_only, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen screen({.output_redirected = c.output_redirected, .input_redirected = c.input_redirected});
    screen.console.set_printer_echo(c.printer_echo);
    screen.console.set_echo(c.echo);
    screen.console.put_char('x');
    screen.console.flush();
    EXPECT_EQ(screen.console.screen().grid().at(1, 1).character, c.screen ? 'x' : ' ');
    EXPECT_EQ(screen.platform.output, c.stream ? "x" : "");
    EXPECT_EQ(screen.console.stream_column(), c.stream ? 2 : 1);
    EXPECT_EQ(screen.platform.printer, c.printer ? "x" : "");
  }
}

TEST(EchoScreenOnly, EchoStaysOffTheStream) {
  struct Case {
    bool input_redirected;
    char expected_cell;
  };
  for (const Case c : {Case{false, 'x'}, Case{true, ' '}}) {
    SCOPED_TRACE(c.input_redirected);
    Screen screen({.output_redirected = true, .input_redirected = c.input_redirected});
    screen.console.set_echo(EchoModes::editing);
    screen.console.put_char('x');
    screen.console.flush();
    EXPECT_EQ(screen.console.screen().grid().at(1, 1).character, c.expected_cell);
    EXPECT_EQ(screen.platform.output, "");
    EXPECT_EQ(screen.console.stream_column(), 1);
  }
}

TEST(Stream, BytesAndColumns) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string written;
    int column;
  };
  const Case cases[] = {
      {"plain text", "abc", "abc", 4},
      {"carriage return is CR LF", "ab\r", "ab\r\n", 1},
      {"line feed is CR LF", "ab\n", "ab\r\n", 1},
      {"byte 0 is dropped", std::string("a\0b", 3), "ab", 3},
      {"tab from column 1 goes to 9", "\t", "\t", 9},
      {"tab from column 8 goes to 17", "1234567\t", "1234567\t", 17},
      {"11 and 12 restart the column", "ab\x0b", "ab\x0b", 1},
      {"other control bytes count", "\x07\x1c", "\x07\x1c", 3},
      {"no wrapping past 80", std::string(100, 'z'), std::string(100, 'z'), 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen({.output_redirected = true, .input_redirected = true});
    screen.console.put_text(c.bytes);
    screen.console.flush();
    EXPECT_EQ(screen.platform.output, c.written);
    EXPECT_EQ(screen.console.stream_column(), c.column);
  }
}

// The block ways of writing an edited line and a new line give what their
// bytes give through put_char, on the stream and on the screen, with the
// echo coding and without, and with the buffer about full.
TEST(Stream, LineCharactersAndNewLineAsPutChar) {
  std::vector<std::string> lines = {
      "", "2.75", "a\xFF", "\xFF\xFF", "ab\rcd", std::string(30, 'q') + "\xFF" + "zz\x07",
      std::string("x\0y", 3),
  };
  // The prefix or a carriage return at each place of a line of 20, which
  // the block is searched for a word at a time, and of lines of 4 to 7,
  // searched as their first four and last four bytes; 254 and 12 beside
  // them are characters.
  const std::size_t lengths[] = {20, 4, 5, 6, 7};
  for (const std::size_t length : lengths) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const char stop : {'\xFF', '\r'}) {
        std::string line = std::string("0123456789\xFE\x0C" "abcdefgh").substr(length < 8 ? 8 : 0, length);
        line[at] = stop;
        lines.push_back(line);
      }
    }
  }
  struct Setup {
    bool output_redirected;
    bool coding;
    std::size_t filled;  // bytes put first
  };
  const Setup setups[] = {
      {true, true, 0},  {true, true, StreamBuffer::capacity - 3}, {true, false, 0},
      {false, true, 0}, {true, false, StreamBuffer::capacity - 1}, {true, false, StreamBuffer::capacity - 2},
  };
  for (const Setup& setup : setups) {
    for (const std::string& line : lines) {
      SCOPED_TRACE(line + " " + std::to_string(setup.filled));
      Screen block({.output_redirected = setup.output_redirected, .input_redirected = false});
      Screen bytewise({.output_redirected = setup.output_redirected, .input_redirected = false});
      for (Screen* screen : {&block, &bytewise}) {
        screen->console.put_text(std::string(setup.filled, 'f'));
        screen->console.set_echo(setup.coding ? EchoModes::coding : EchoModes::none);
      }
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
      block.console.put_line_characters(bytes, line.size());
      block.console.new_line();
      for (const char c : line) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == 255) bytewise.console.put_char(255);
        bytewise.console.put_char(byte);
      }
      bytewise.console.put_char(13);
      for (Screen* screen : {&block, &bytewise}) screen->console.flush();
      EXPECT_EQ(block.platform.output, bytewise.platform.output);
      EXPECT_EQ(block.console.stream_column(), bytewise.console.stream_column());
      EXPECT_EQ(block.console.screen().cursor_row(), bytewise.console.screen().cursor_row());
      EXPECT_EQ(block.console.screen().cursor_column(), bytewise.console.screen().cursor_column());
      EXPECT_TRUE(block.console.screen().grid().cells == bytewise.console.screen().grid().cells);
    }
  }
}

// The first bytes of a block of 16 go into the stream as one copy exactly
// when they are all characters under the coding, and then as
// put_line_characters puts them; a prefix or a carriage return after them
// plays no part. On a route that is not straight nothing is put.
TEST(Stream, LineBlockAsLineCharacters) {
  for (std::size_t count = 0; count <= 16; ++count) {
    for (std::size_t at = 0; at <= 16; ++at) {  // 16: no stop in the block
      for (const std::uint8_t stop : {std::uint8_t{255}, std::uint8_t{13}}) {
        SCOPED_TRACE(::testing::Message() << count << " " << at << " " << int{stop});
        std::array<std::uint8_t, 16> block{};
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i % 2 == 0 ? 254 : 'a' + i);
        if (at < block.size()) block[at] = stop;
        Screen as_block({.output_redirected = true, .input_redirected = true});
        Screen as_characters({.output_redirected = true, .input_redirected = true});
        for (Screen* screen : {&as_block, &as_characters}) {
          screen->console.put_text("ab");
          screen->console.set_echo(EchoModes::coding);
        }
        const bool put = as_block.console.put_line_block(block.data(), count);
        EXPECT_EQ(put, at >= count);
        if (!put) continue;
        as_characters.console.put_line_characters(block.data(), count);
        for (Screen* screen : {&as_block, &as_characters}) screen->console.flush();
        EXPECT_EQ(as_block.platform.output, as_characters.platform.output);
        EXPECT_EQ(as_block.console.stream_column(), as_characters.console.stream_column());
      }
    }
  }
  Screen on_screen;
  on_screen.console.set_echo(EchoModes::coding);
  const std::array<std::uint8_t, 16> plain{'1', '2'};
  EXPECT_FALSE(on_screen.console.put_line_block(plain.data(), 2));
  EXPECT_EQ(on_screen.console.screen().cursor_column(), 1);
}

TEST(Stream, PrintZonesCountedOn80Columns) {
  Screen screen({.output_redirected = true, .input_redirected = true});
  screen.console.print_string("", comma);
  screen.console.print_string("", comma);
  screen.console.print_single(2.0f, end_of_line);
  screen.console.print_string(std::string(75, 'a'), semicolon);
  screen.console.print_string("bcdefg", end_of_line);  // does not fit in what is left
  screen.console.flush();
  EXPECT_EQ(screen.platform.output,
            std::string(28, ' ') + " 2 \r\n" + std::string(75, 'a') + "\r\nbcdefg\r\n");
}

// Print items on the stream go into its buffer whole while it has room for
// them, and by the way of put_char near its end: a sequence of items, with
// zones, the fit rule, numbers and a control byte, printed again and again
// across several buffers' worth, gives the same bytes each time.
TEST(Stream, PrintItemsAlikeOnEitherSideOfTheBufferEnd) {
  const auto print_sequence = [](Console& console, int i) {
    console.print_string("", comma);
    console.print_string("", comma);
    console.print_single(static_cast<float>(i % 7) * 1234.5f, semicolon);
    console.print_string("HOURS,  ", semicolon);
    console.print_single(-1.5e-9f, comma);
    console.print_string(std::string(static_cast<std::size_t>(i % 7 * 9), 'm'), comma);
    console.print_string("a\tb", semicolon);
    console.print_single(3.0f, end_of_line);
  };
  std::string single[7];
  for (int i = 0; i < 7; ++i) {
    Screen alone({.output_redirected = true, .input_redirected = true});
    print_sequence(alone.console, i);
    alone.console.flush();
    single[i] = alone.platform.output;
  }
  Screen screen({.output_redirected = true, .input_redirected = true});
  std::string expected;
  for (int i = 0; i < static_cast<int>(3 * StreamBuffer::capacity / 100); ++i) {
    print_sequence(screen.console, i);
    expected += single[i % 7];
  }
  screen.console.flush();
  ASSERT_GT(expected.size(), 2 * StreamBuffer::capacity);
  EXPECT_EQ(screen.platform.output, expected);
}

// A print item written as a block into the stream's buffer (a plain text
// of the program, a number written in place) gives the bytes and the column
// that the way of put_char gives, which the item takes when the buffer is
// nearly full: at every column around the fit rule's and the zones' limits.
TEST(Stream, BlockItemsAsTheWayOfPutChar) {
  static constexpr PlainText texts[] = {PlainText{""}, PlainText{"HOURS,  "}, PlainText{"MINUTES,  "},
                                        PlainText{"SECONDS"}, PlainText{"Enter hours as decimal: "},
                                        PlainText{"0123456789abcdef"}, PlainText{"0123456789abcdef0123456789ABCDEF"},
                                        PlainText{"0123456789abcdef0123456789ABCDEFx"},
                                        PlainText{"0123456789012345678901234567890123456789"
                                                  "0123456789012345678901234567890123456789"}};
  const float numbers[] = {2.0f, 45.0f, -0.0f, -1.5e-9f, 123456.8f, 1.1f, 3.4e38f,
                          std::numeric_limits<float>::infinity()};
  const PrintSeparator separators[] = {semicolon, comma, end_of_line};
  // Where an item goes when there are `room` bytes left in the buffer at
  // `column`: the bytes from the start of the line, and the column after.
  const auto print_at = [](std::size_t room, int column, const auto& print) {
    Screen screen({.output_redirected = true, .input_redirected = true});
    const std::size_t line_start = StreamBuffer::capacity - room - static_cast<std::size_t>(column - 1);
    screen.console.put_text(std::string(line_start - 2, 'f'));
    screen.console.new_line();
    screen.console.put_text(std::string(static_cast<std::size_t>(column - 1), 'p'));
    print(screen.console);
    screen.console.flush();
    return std::pair{screen.platform.output.substr(line_start), screen.console.stream_column()};
  };
  constexpr std::size_t plenty = 1000;
  constexpr std::size_t short_room = 3;
  for (const int column : {1, 2, 14, 15, 41, 57, 58, 66, 67, 71, 73, 74, 75, 77, 78, 80, 81, 82, 100}) {
    for (const PrintSeparator separator : separators) {
      for (const PlainText& text : texts) {
        SCOPED_TRACE(std::string(text.view()) + " at " + std::to_string(column));
        const auto block = print_at(plenty, column, [&](Console& c) { c.print_string(text, separator); });
        const auto bytewise =
            print_at(short_room, column, [&](Console& c) { c.print_string(text.view(), separator); });
        EXPECT_EQ(block, bytewise);
        if (separator != semicolon) continue;
        // The text alone, as the prompt is written.
        const auto text_block = print_at(plenty, column, [&](Console& c) { c.put_text(text); });
        const auto text_bytewise = print_at(short_room, column, [&](Console& c) { c.put_text(text.view()); });
        EXPECT_EQ(text_block, text_bytewise);
      }
      for (const float number : numbers) {
        SCOPED_TRACE(std::to_string(number) + " at " + std::to_string(column));
        const auto block = print_at(plenty, column, [&](Console& c) { c.print_single(number, separator); });
        const auto bytewise = print_at(short_room, column, [&](Console& c) { c.print_single(number, separator); });
        EXPECT_EQ(block, bytewise);
      }
    }
  }
}

TEST(Printer, EchoOfScreenOutput) {
  Screen screen;
  screen.console.set_printer_echo(true);
  screen.console.put_text("ab\tc\r");
  // The echo is buffered as the stream is, and written at the same points.
  EXPECT_EQ(screen.platform.printer, "");
  screen.console.flush();
  EXPECT_EQ(screen.platform.printer, std::string("ab      \tc\r"));
}

// Once the printer is open, the characters of a text go to the screen and
// the printer in a loop of their own: several screenfuls of text with
// control bytes, put as one text and byte by byte, give the same printer
// bytes, the same screen and the same shows of it.
TEST(Printer, EchoOfATextAsOfItsBytes) {
  std::string text;
  for (int i = 0; i < 120; ++i) text += "Enter hours as decimal: " + std::to_string(i * 37) + (i % 5 == 0 ? "\t\r" : "\r");
  text += std::string(200, 'w') + "\a\x01\x1F~";
  Screen block;
  Screen bytewise;
  for (Screen* screen : {&block, &bytewise}) {
    screen->platform.keep_shown = true;
    screen->console.set_printer_echo(true);
    screen->console.put_char('>');  // opens the printer
  }
  block.console.put_text(text);
  for (const char c : text) bytewise.console.put_char(static_cast<std::uint8_t>(c));
  for (Screen* screen : {&block, &bytewise}) screen->console.flush();
  EXPECT_EQ(block.platform.printer, bytewise.platform.printer);
  EXPECT_EQ(block.platform.printer.substr(0, 26), ">Enter hours as decimal: 0");
  EXPECT_TRUE(block.platform.printer.ends_with(std::string(200, 'w') + "\a\x01\x1F~"));
  ASSERT_EQ(block.platform.shown.size(), bytewise.platform.shown.size());
  for (std::size_t i = 0; i < block.platform.shown.size(); ++i) {
    EXPECT_TRUE(block.platform.shown[i].cells == bytewise.platform.shown[i].cells) << "show " << i;
  }
  EXPECT_EQ(block.console.screen().cursor_row(), bytewise.console.screen().cursor_row());
  EXPECT_EQ(block.console.screen().cursor_column(), bytewise.console.screen().cursor_column());
}

TEST(Printer, RedirectedOutputEchoesOnlyTheLineWrittenAtEnter) {
  Screen screen({.output_redirected = true, .input_redirected = false});
  screen.console.set_printer_echo(true);
  screen.console.put_text("print ");
  screen.console.set_echo(EchoModes::coding);
  screen.console.put_text("2.75");
  screen.console.put_char(255);
  screen.console.put_char(29);  // a cursor move reaches neither stream nor printer
  screen.console.set_echo(EchoModes::none);
  screen.console.flush();
  EXPECT_EQ(screen.platform.printer, "2.75");
  EXPECT_EQ(screen.platform.output, "print 2.75");
}

TEST(Printer, FailureIsADeviceError) {
  struct Case {
    int error;
    int number;
  };
  for (const Case c : {Case{ENOENT, 68}, Case{EACCES, 70}, Case{EIO, 25}, Case{0, 57}}) {
    SCOPED_TRACE(c.error);
    Screen screen;
    screen.platform.printer_error = c.error == 0 ? EPIPE : c.error;
    screen.console.set_printer_echo(true);
    screen.console.locate({1, 2, 3});
    try {
      screen.console.put_char('x');
      FAIL() << "no failure reported";
    } catch (const ProgramEnded& ended) {
      EXPECT_EQ(ended.kind, ProgramEnded::fatal_error);
      EXPECT_EQ(ended.number, c.error == 0 ? 57 : c.number);
      EXPECT_EQ(ended.where, (CodeLocation{1, 2, 3}));
    }
  }
}

TEST(Stream, FailedWriteIsReportedAtTheCallOfTheFirstLostByte) {
  Screen screen({.output_redirected = true, .input_redirected = true});
  screen.platform.output_error = ENOSPC;
  screen.platform.output_limit = 6;  // the device takes "first " and no more
  screen.console.locate({9, 1, 2});
  screen.console.put_text("first ");
  screen.console.locate({9, 2, 3});
  screen.console.put_text("second");
  try {
    screen.console.flush();
    FAIL() << "no failure reported";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.number, 61);  // a full disk is not ignored
    EXPECT_EQ(ended.where, (CodeLocation{9, 2, 3}));
  }
  EXPECT_EQ(screen.platform.output, "first ");
}

TEST(Messages, WrittenAtTheCursorAndLineEndsMoveIt) {
  Screen screen;
  screen.console.screen().set_cursor(24, 5);
  screen.console.write_message("*Break*");
  EXPECT_EQ(row_text(screen.console, 24), "    *Break*");
  EXPECT_EQ(screen.console.screen().cursor_column(), 5);
  screen.console.message_line_end();
  screen.console.write_message("Hit");
  EXPECT_EQ(row_text(screen.console, 23), "    *Break*");
  EXPECT_EQ(row_text(screen.console, 24), "Hit");
}

}  // namespace
}  // namespace quilby

#include "platform/terminal_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"

namespace {

using quilby::Cell;
using quilby::CursorShape;
using quilby::ScreenGrid;
using quilby::TerminalRenderer;

const std::string blanks_80(80, ' ');

void put(ScreenGrid& grid, int row, int column, std::string_view text,
         std::uint8_t attribute = 7) {
  for (const char c : text) grid.at(row, column++) = Cell{static_cast<std::uint8_t>(c), attribute};
}

std::string render(TerminalRenderer& renderer, const ScreenGrid& grid) {
  quilby::ByteString out;
  renderer.render(grid, out);
  return std::string(out);
}

// CSI row ; column H
std::string at(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// A renderer whose terminal shows the blank grid with the cursor hidden at
// row 1, column 1.
TerminalRenderer settled_on(const ScreenGrid& grid) {
  TerminalRenderer renderer;
  quilby::ByteString ignored;
  renderer.render(grid, ignored);
  return renderer;
}

TEST(TerminalRenderer, FirstFrameClearsAndPaintsEveryCell) {
  ScreenGrid grid;
  put(grid, 1, 1, "TITLE");
  std::string expected = "\x1b[?25l\x1b[0m\x1b[H\x1b[2J\x1b[0;37;40m";
  expected += "TITLE" + std::string(75, ' ');
  for (int row = 2; row <= 25; ++row) expected += at(row, 1) + blanks_80;
  // Writing the last column leaves the cursor there, so it is addressed.
  expected += at(1, 1);
  TerminalRenderer renderer;
  EXPECT_EQ(render(renderer, grid), expected);
  EXPECT_EQ(render(renderer, grid), "") << "an unchanged grid sends nothing";
}

TEST(TerminalRenderer, EveryByteIsDrawnAsItsGlyph) {
  struct Case {
    std::uint8_t byte;
    std::string_view utf8;
  };
  const Case cases[] = {
      {0x00, " "},
      {0xFF, " "},
      {0x01, "\xE2\x98\xBA"},  // ☺
      {0x07, "\xE2\x80\xA2"},  // • where the bell would be
      {0x08, "\xE2\x97\x98"},  // ◘
      {0x0A, "\xE2\x97\x99"},  // ◙
      {0x0D, "\xE2\x99\xAA"},  // ♪
      {0x1B, "\xE2\x86\x90"},  // ← where an escape would be
      {0x7F, "\xE2\x8C\x82"},  // ⌂
      {0x9B, "\xC2\xA2"},      // ¢, and never the C1 control introducer
      {0xB0, "\xE2\x96\x91"},  // ░
      {0x41, "A"},
  };
  const ScreenGrid blank;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    TerminalRenderer renderer = settled_on(blank);
    ScreenGrid grid;
    grid.at(1, 1).character = c.byte;
    grid.cursor_column = 2;
    EXPECT_EQ(render(renderer, grid), c.utf8);
  }
}

TEST(TerminalRenderer, AttributesAsSgr) {
  struct Case {
    std::uint8_t attribute;
    std::string_view sgr;
  };
  const Case cases[] = {
      {0x07, "\x1b[0;37;40m"},    // light grey on black
      {0x70, "\x1b[0;30;47m"},    // reverse
      {0x0F, "\x1b[0;97;40m"},    // bright white
      {0x1F, "\x1b[0;97;44m"},    // bright white on blue
      {0x01, "\x1b[0;34;40m"},    // blue: bit 0 of the screen is bit 2 of the terminal
      {0x04, "\x1b[0;31;40m"},    // red
      {0x03, "\x1b[0;36;40m"},    // cyan
      {0x06, "\x1b[0;33;40m"},    // brown
      {0x87, "\x1b[0;37;40;5m"},  // blinking
      {0x00, "\x1b[0;30;40m"},    // black on black
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.attribute));
    EXPECT_EQ(quilby::attribute_sgr(c.attribute), c.sgr);
  }
}

TEST(TerminalRenderer, SgrOnlyWhereTheAttributeChanges) {
  TerminalRenderer renderer = settled_on(ScreenGrid{});
  ScreenGrid grid;
  put(grid, 1, 1, "ab", 0x70);
  put(grid, 1, 3, "cd");
  grid.cursor_column = 5;
  EXPECT_EQ(render(renderer, grid), "\x1b[0;30;47mab\x1b[0;37;40mcd");
}

TEST(TerminalRenderer, ChangedCellsOnly) {
  struct Case {
    const char* name;
    int row;
    int column;
    std::string_view text;
    std::string expected;
  };
  const Case cases[] = {
      {"one cell", 3, 5, "A", at(3, 5) + "A"},
      {"a run", 10, 30, "HOURS", at(10, 30) + "HOURS"},
      // Redrawing two unchanged blanks is shorter than addressing the cell.
      {"short gap redrawn", 2, 1, "A  B", at(2, 1) + "A  B"},
      {"long gap addressed", 2, 1, "A          B", at(2, 1) + "A" + at(2, 12) + "B"},
      {"last column", 4, 79, "YZ", at(4, 79) + "YZ"},
      {"row 25", 25, 1, "1LIST", at(25, 1) + "1LIST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalRenderer renderer = settled_on(ScreenGrid{});
    ScreenGrid grid;
    put(grid, c.row, c.column, c.text);
    // Blanks in `text` stand for cells left as they are.
    for (std::size_t i = 0; i < c.text.size(); ++i) {
      if (c.text[i] == ' ') grid.at(c.row, c.column + static_cast<int>(i)) = Cell{};
    }
    // The cursor stays where the first frame left it.
    EXPECT_EQ(render(renderer, grid), c.expected + at(1, 1));
  }
}

TEST(TerminalRenderer, MultiByteGlyphsInAGapAreAddressedOver) {
  ScreenGrid before;
  put(before, 2, 2, "\x01\x01\x01");  // three ☺, nine bytes
  TerminalRenderer renderer = settled_on(before);
  ScreenGrid grid = before;
  put(grid, 2, 1, "A");
  put(grid, 2, 5, "B");
  grid.cursor_row = 2;
  grid.cursor_column = 6;
  EXPECT_EQ(render(renderer, grid), at(2, 1) + "A" + at(2, 5) + "B");
}

TEST(TerminalRenderer, CursorPlacedAndShaped) {
  TerminalRenderer renderer = settled_on(ScreenGrid{});
  ScreenGrid grid;
  grid.cursor_row = 3;
  grid.cursor_column = 25;
  grid.cursor_shape = CursorShape::underline;
  EXPECT_EQ(render(renderer, grid), at(3, 25) + "\x1b[3 q\x1b[?25h");
  grid.cursor_shape = CursorShape::block;
  EXPECT_EQ(render(renderer, grid), "\x1b[1 q");
  grid.cursor_shape = CursorShape::hidden;
  EXPECT_EQ(render(renderer, grid), "\x1b[?25l");
  grid.cursor_shape = CursorShape::block;
  EXPECT_EQ(render(renderer, grid), "\x1b[?25h") << "the shape is still the block";
  // A full line shows the cursor on its last cell.
  grid.cursor_column = 81;
  EXPECT_EQ(render(renderer, grid), at(3, 80));
  EXPECT_EQ(renderer.cursor_row(), 3);
  EXPECT_EQ(renderer.cursor_column(), 80);
}

TEST(TerminalRenderer, VisibleCursorHiddenOnlyWhenDrawingAwayFromIt) {
  ScreenGrid grid;
  put(grid, 3, 1, "Enter hours as decimal: ");
  grid.cursor_row = 3;
  grid.cursor_column = 25;
  grid.cursor_shape = CursorShape::underline;
  TerminalRenderer renderer = settled_on(grid);

  // Typing at the cursor: the character alone.
  put(grid, 3, 25, "2");
  grid.cursor_column = 26;
  EXPECT_EQ(render(renderer, grid), "2");

  // A change elsewhere hides the cursor while the cell is drawn.
  put(grid, 5, 1, "X");
  EXPECT_EQ(render(renderer, grid), "\x1b[?25l" + at(5, 1) + "X" + at(3, 26) + "\x1b[?25h");

  // Hidden again before it moves away, so it is never seen jumping.
  grid.cursor_shape = CursorShape::hidden;
  grid.cursor_row = 7;
  grid.cursor_column = 1;
  EXPECT_EQ(render(renderer, grid), "\x1b[?25l" + at(7, 1));
}

TEST(TerminalRenderer, CursorMovedAlongItsRowByRedrawingWhenShorter) {
  TerminalRenderer renderer = settled_on(ScreenGrid{});
  ScreenGrid grid;
  put(grid, 3, 1, "Enter:");
  grid.cursor_row = 3;
  grid.cursor_column = 8;  // after the prompt's blank in column 7
  EXPECT_EQ(render(renderer, grid), at(3, 1) + "Enter: ");
}

ScreenGrid numbered_rows() {
  ScreenGrid grid;
  for (int row = 1; row <= 24; ++row) put(grid, row, 1, "line " + std::to_string(row));
  put(grid, 25, 1, "keys");
  grid.cursor_row = 24;
  return grid;
}

// The grid after the text window scrolled `lines` times and `text` was
// written on row 24.
ScreenGrid scrolled(const ScreenGrid& before, int lines, std::string_view text) {
  ScreenGrid grid = before;
  for (int row = 1; row <= 24; ++row) {
    for (int column = 1; column <= 80; ++column) {
      grid.at(row, column) = row + lines <= 24 ? before.at(row + lines, column) : Cell{};
    }
  }
  grid.scrolls += static_cast<std::uint64_t>(lines);
  put(grid, 24, 1, text);
  return grid;
}

TEST(TerminalRenderer, ScrollsOfTheWindowUseAScrollRegion) {
  struct Case {
    int lines;
    std::string expected;
  };
  const Case cases[] = {
      {1, "\x1b[1;24r\x1b[1S\x1b[r" + at(24, 1) + "new"},
      {5, "\x1b[1;24r\x1b[5S\x1b[r" + at(24, 1) + "new"},
      {23, "\x1b[1;24r\x1b[23S\x1b[r" + at(24, 1) + "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    const ScreenGrid before = numbered_rows();
    TerminalRenderer renderer = settled_on(before);
    const ScreenGrid grid = scrolled(before, c.lines, "new");
    // Row 25 is outside the region and stays as it was.
    EXPECT_EQ(render(renderer, grid), c.expected + at(24, 1));
    EXPECT_EQ(render(renderer, grid), "");
  }
}

TEST(TerminalRenderer, AScrollOfTheWholeWindowIsDrawnInstead) {
  const ScreenGrid before = numbered_rows();
  TerminalRenderer renderer = settled_on(before);
  const ScreenGrid grid = scrolled(before, 24, "new");
  std::string expected;
  // "line N" becomes blanks; row 24 becomes "new" over "line 24".
  for (int row = 1; row <= 23; ++row) {
    expected += at(row, 1) + std::string(row < 10 ? 6 : 7, ' ');
  }
  expected += at(24, 1) + "new    ";
  EXPECT_EQ(render(renderer, grid), expected + at(24, 1));
}

TEST(TerminalRenderer, ScrollFillsInTheNormalAttribute) {
  ScreenGrid before = numbered_rows();
  put(before, 25, 80, "X", 0x70);  // the last cell drawn leaves the pen reversed
  TerminalRenderer renderer = settled_on(before);
  ScreenGrid grid = scrolled(before, 1, "");
  EXPECT_EQ(render(renderer, grid), "\x1b[0;37;40m\x1b[1;24r\x1b[1S\x1b[r" + at(24, 1));
}

// A terminal smaller than the grid shows the part of it that holds the
// cursor: the top-left while the cursor is there, and a view that moves just
// far enough to follow the cursor's row and column.
TEST(TerminalRenderer, SmallerTerminalShowsThePartWithTheCursor) {
  TerminalRenderer renderer;
  renderer.set_terminal_size(10, 40);
  ScreenGrid grid;
  put(grid, 1, 1, "visible");
  std::string expected = "\x1b[?25l\x1b[0m\x1b[H\x1b[2J\x1b[0;37;40m";
  expected += "visible" + std::string(33, ' ');
  for (int row = 2; row <= 10; ++row) expected += at(row, 1) + std::string(40, ' ');
  expected += at(1, 1);
  EXPECT_EQ(render(renderer, grid), expected);

  put(grid, 12, 1, "below");
  put(grid, 5, 41, "right");
  EXPECT_EQ(render(renderer, grid), "") << "nothing outside the view is drawn";

  // The cursor on row 12 column 45: the view is rows 3 to 12, columns 6 to
  // 45, painted afresh; the cursor shows on its cell.
  grid.cursor_row = 12;
  grid.cursor_column = 45;
  std::string moved = render(renderer, grid);
  EXPECT_TRUE(moved.starts_with("\x1b[?25l\x1b[0m\x1b[H\x1b[2J")) << moved;
  EXPECT_NE(moved.find(at(3, 1) + std::string(35, ' ') + "right"), std::string::npos) << moved;
  EXPECT_NE(moved.find(at(10, 1) + std::string(40, ' ')), std::string::npos) << moved;
  EXPECT_TRUE(moved.ends_with(at(10, 40))) << moved;

  // Within the view the cursor moves alone.
  grid.cursor_row = 5;
  grid.cursor_column = 6;
  EXPECT_EQ(render(renderer, grid), at(3, 1));

  // The window scrolls: the terminal rows that show window rows scroll.
  ScreenGrid after = grid;
  after.scrolls = 2;
  for (int row = 1; row <= 24; ++row) {
    for (int column = 1; column <= 80; ++column) {
      after.at(row, column) = row + 2 <= 24 ? grid.at(row + 2, column) : Cell{' ', 7};
    }
  }
  EXPECT_EQ(render(renderer, after), "\x1b[1;10r\x1b[2S\x1b[r" + at(3, 1));

  // Grown to the whole grid: everything is shown from the top-left again.
  renderer.set_terminal_size(25, 80);
  moved = render(renderer, after);
  EXPECT_TRUE(moved.starts_with("\x1b[?25l\x1b[0m\x1b[H\x1b[2J")) << moved;
  EXPECT_TRUE(moved.ends_with(at(5, 6))) << moved;
}

TEST(TerminalRenderer, NewSizeOrInvalidateRepaintsEverything) {
  ScreenGrid grid;
  put(grid, 1, 1, "A");
  TerminalRenderer renderer = settled_on(grid);
  renderer.set_terminal_size(25, 80);
  EXPECT_EQ(render(renderer, grid), "") << "the same size changes nothing";

  renderer.set_terminal_size(30, 100);
  std::string repaint = render(renderer, grid);
  EXPECT_TRUE(repaint.starts_with("\x1b[?25l\x1b[0m\x1b[H\x1b[2J\x1b[0;37;40mA")) << repaint;

  renderer.invalidate();
  grid.cursor_shape = CursorShape::block;
  repaint = render(renderer, grid);
  EXPECT_TRUE(repaint.starts_with("\x1b[?25l\x1b[0m\x1b[H\x1b[2J")) << repaint;
  // Visibility and shape are sent again too.
  EXPECT_TRUE(repaint.ends_with(at(1, 1) + "\x1b[1 q\x1b[?25h")) << repaint;
}

}  // namespace

// ---------------------------------------------------------------------------
// Property: whatever the frames, a terminal that executes them shows the
// grid. The reference terminal below understands exactly the sequences the
// renderer may send and fails on anything else, a raw control byte included.

namespace {

class ReferenceTerminal {
 public:
  ReferenceTerminal(int rows, int columns) : rows_(rows), columns_(columns) {
    cells_.assign(static_cast<std::size_t>(rows * columns), Shown{});
  }

  struct Shown {
    char32_t glyph = U'?';  // what was there before the program
    int attribute = -2;
    friend bool operator==(Shown, Shown) = default;
  };

  void feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1b) {
        i = control_sequence(bytes, i);
      } else if (byte < 0x20 || byte == 0x7f) {
        ADD_FAILURE() << "raw control byte " << int{byte};
        ++i;
      } else {
        i = character(bytes, i);
      }
    }
  }

  const Shown& at(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
  }
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_style() const { return cursor_style_; }

 private:
  Shown& cell(int row, int column) {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
  }

  std::size_t character(std::string_view bytes, std::size_t i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
      code = (code << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3Fu);
    }
    cell(cursor_row_, cursor_column_) = {code, pen_};
    if (cursor_column_ < columns_) ++cursor_column_;  // autowrap is off
    return i + length;
  }

  std::size_t control_sequence(std::string_view bytes, std::size_t i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      ADD_FAILURE() << "raw escape at " << i;
      return i + 1;
    }
    std::size_t end = i + 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
    if (end == bytes.size()) {
      ADD_FAILURE() << "unfinished sequence";
      return end;
    }
    const std::string_view body = bytes.substr(i + 2, end - i - 2);
    execute(body, bytes[end]);
    return end + 1;
  }

  static std::vector<int> numbers(std::string_view body) {
    std::vector<int> values;
    int value = 0;
    bool any = false;
    for (const char c : body) {
      if (c == ';') {
        values.push_back(any ? value : -1);
        value = 0;
        any = false;
      } else {
        value = value * 10 + (c - '0');
        any = true;
      }
    }
    values.push_back(any ? value : -1);
    return values;
  }

  void execute(std::string_view body, char final_byte) {
    if (body == "?25" && (final_byte == 'h' || final_byte == 'l')) {
      cursor_visible_ = final_byte == 'h';
    } else if (final_byte == 'q' && body.size() == 2 && body[1] == ' ') {
      cursor_style_ = body[0] - '0';
    } else if (final_byte == 'H') {
      const auto at = numbers(body);
      cursor_row_ = std::clamp(at[0] < 1 ? 1 : at[0], 1, rows_);
      cursor_column_ = std::clamp(at.size() < 2 || at[1] < 1 ? 1 : at[1], 1, columns_);
    } else if (final_byte == 'J' && body == "2") {
      for (Shown& shown : cells_) shown = {U' ', pen_};
    } else if (final_byte == 'm') {
      select_graphic_rendition(numbers(body));
    } else if (final_byte == 'r') {
      const auto region = numbers(body);
      top_ = region[0] < 1 ? 1 : region[0];
      bottom_ = region.size() < 2 || region[1] < 1 ? rows_ : region[1];
      cursor_row_ = 1;
      cursor_column_ = 1;
    } else if (final_byte == 'S') {
      const int lines = std::max(1, numbers(body)[0]);
      for (int row = top_; row <= bottom_; ++row) {
        for (int column = 1; column <= columns_; ++column) {
          cell(row, column) = row + lines <= bottom_ ? cell(row + lines, column) : Shown{U' ', pen_};
        }
      }
    } else {
      ADD_FAILURE() << "unexpected sequence " << std::string(body) << final_byte;
    }
  }

  // Back from SGR to the screen's attribute byte; -1 is the terminal's own
  // colours.
  void select_graphic_rendition(const std::vector<int>& values) {
    const auto screen_colour = [](int c) { return ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2); };
    int attribute = -1;
    for (const int value : values) {
      if (value == 0 || value == -1) {
        attribute = -1;
      } else if (value >= 30 && value <= 37) {
        attribute = (std::max(attribute, 0) & ~0x0F) | screen_colour(value - 30);
      } else if (value >= 90 && value <= 97) {
        attribute = (std::max(attribute, 0) & ~0x0F) | 8 | screen_colour(value - 90);
      } else if (value >= 40 && value <= 47) {
        attribute = (std::max(attribute, 0) & ~0x70) | (screen_colour(value - 40) << 4);
      } else if (value == 5) {
        attribute = std::max(attribute, 0) | 0x80;
      } else {
        ADD_FAILURE() << "unexpected SGR " << value;
      }
    }
    pen_ = attribute;
  }

  int rows_;
  int columns_;
  std::vector<Shown> cells_;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  int pen_ = -1;
  int top_ = 1;
  int bottom_ = 0;
  bool cursor_visible_ = true;
  int cursor_style_ = 0;
};

// The part of the grid a terminal of this size shows: it holds the cursor,
// and moves only when the cursor leaves it.
struct View {
  int row = 1;
  int column = 1;
};

View followed(View view, const ScreenGrid& grid, int visible_rows, int visible_columns) {
  const auto follow = [](int first, int cursor, int shown, int size) {
    cursor = std::clamp(cursor, 1, size);
    first = std::min(first, cursor);
    first = std::max(first, cursor - shown + 1);
    return std::clamp(first, 1, size - shown + 1);
  };
  return {follow(view.row, grid.cursor_row, visible_rows, 25),
          follow(view.column, grid.cursor_column, visible_columns, 80)};
}

void expect_shows(const ReferenceTerminal& terminal, const ScreenGrid& grid, int rows,
                  int columns, View view) {
  const int visible_rows = std::min(rows, 25);
  const int visible_columns = std::min(columns, 80);
  for (int row = 1; row <= visible_rows; ++row) {
    for (int column = 1; column <= visible_columns; ++column) {
      const Cell cell = grid.at(row + view.row - 1, column + view.column - 1);
      const ReferenceTerminal::Shown expected{quilby::cp437_to_unicode(cell.character),
                                              cell.attribute};
      if (!(terminal.at(row, column) == expected)) {
        ADD_FAILURE() << "row " << row << " column " << column;
        return;
      }
    }
  }
  EXPECT_EQ(terminal.cursor_row(), std::clamp(grid.cursor_row, 1, 25) - view.row + 1);
  EXPECT_EQ(terminal.cursor_column(), std::clamp(grid.cursor_column, 1, 80) - view.column + 1);
  EXPECT_EQ(terminal.cursor_visible(), grid.cursor_shape != CursorShape::hidden);
  if (grid.cursor_shape != CursorShape::hidden) {
    EXPECT_EQ(terminal.cursor_style(), grid.cursor_shape == CursorShape::underline ? 3 : 1);
  }
}

// One random change of the kinds the Console makes.
void change_randomly(ScreenGrid& grid, std::mt19937& random) {
  const auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  switch (pick(0, 9)) {
    case 0: {  // the window scrolls
      const int lines = pick(1, 30);
      for (int row = 1; row <= 24; ++row) {
        for (int column = 1; column <= 80; ++column) {
          grid.at(row, column) = row + lines <= 24 ? grid.at(row + lines, column) : Cell{};
        }
      }
      grid.scrolls += static_cast<std::uint64_t>(lines);
      break;
    }
    case 1:  // the screen is cleared
      grid.cells.fill(Cell{});
      break;
    case 2:
      grid.cursor_shape = static_cast<CursorShape>(pick(0, 2));
      [[fallthrough]];
    case 3:
      grid.cursor_row = pick(1, 25);
      grid.cursor_column = pick(1, 81);
      break;
    default: {  // a run of characters, mostly in the normal attribute
      const int row = pick(1, 25);
      const int column = pick(1, 80);
      const int length = pick(1, 80 - column + 1);
      const int attribute = pick(0, 3) == 0 ? pick(0, 255) : 7;
      for (int i = 0; i < length; ++i) {
        grid.at(row, column + i) = Cell{static_cast<std::uint8_t>(pick(0, 255)),
                                        static_cast<std::uint8_t>(attribute)};
      }
      break;
    }
  }
}

TEST(TerminalRenderer, TerminalShowsTheGridAfterEveryFrame) {
  struct Size {
    int rows;
    int columns;
  };
  const Size sizes[] = {{25, 80}, {24, 80}, {40, 132}, {10, 40}, {25, 79}, {3, 12}, {1, 1}};
  for (const Size size : sizes) {
    SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.columns));
    std::mt19937 random(static_cast<unsigned>(size.rows * 1000 + size.columns));
    ReferenceTerminal terminal(size.rows, size.columns);
    TerminalRenderer renderer;
    renderer.set_terminal_size(size.rows, size.columns);
    ScreenGrid grid;
    View view;
    for (int frame = 0; frame < 400; ++frame) {
      const int changes = std::uniform_int_distribution<int>(0, 4)(random);
      for (int i = 0; i < changes; ++i) change_randomly(grid, random);
      quilby::ByteString out;
      renderer.render(grid, out);
      terminal.feed(out);
      view = followed(view, grid, std::min(size.rows, 25), std::min(size.columns, 80));
      expect_shows(terminal, grid, size.rows, size.columns, view);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace

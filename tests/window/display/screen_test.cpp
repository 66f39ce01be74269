// The window's screen: the first screen and several passes cell by cell,
// the attributes, NO87, resizing with whole-number scales, and the drawing
// itself, from a screenshot against the glyph table.
#include <gtest/gtest.h>

#include <thread>

#include "platform/window/screen_pixels.h"
#include "window/display/display_harness.h"

namespace quilby::display {
namespace {

// The program's first screen, then four entries: each answer two rows below
// its entry, a refused entry answered with "Redo from start" and asked
// again, every cell in attribute 7, the cursor an underline after the prompt.
TEST(WindowScreen, FirstScreenAndPasses) {
  WindowSession session;
  ASSERT_TRUE(session.waits_at_prompt(3)) << session.last().screen();
  Frame first = session.last();
  EXPECT_EQ(first.row(1), title);
  EXPECT_EQ(first.row(2), "");
  EXPECT_EQ(first.row(3), prompt_shown);
  for (int row = 4; row <= 25; ++row) EXPECT_EQ(first.row(row), "") << row;
  EXPECT_EQ(first.cursor_shape, "underline");
  EXPECT_EQ(first.window_width, 640);
  EXPECT_EQ(first.window_height, 400);
  EXPECT_EQ(first.scale, 1);

  struct Pass {
    const char* typed;
    std::vector<std::string> rows;  // from the entry's row on
  };
  const Pass passes[] = {
      {"2.75", {"Enter hours as decimal: 2.75", "", result_row(" 2 HOURS,   45 MINUTES,   0 SECONDS"),
                "", prompt_shown}},
      {"1.1", {"Enter hours as decimal: 1.1", "", result_row(" 1 HOURS,   6 MINUTES,   8.583069E-05 SECONDS"),
               "", prompt_shown}},
      {"12abc", {"Enter hours as decimal: 12abc", "", "Redo from start", prompt_shown}},
      {"-1.5", {"Enter hours as decimal: -1.5", "",
                result_row("-2 HOURS,   30 MINUTES,   0 SECONDS"), "", prompt_shown}},
  };
  int row = 3;
  for (const Pass& pass : passes) {
    SCOPED_TRACE(pass.typed);
    session.type(pass.typed);
    session.key({"Return"});
    const int next_prompt = row + static_cast<int>(pass.rows.size()) - 1;
    ASSERT_TRUE(session.waits_at_prompt(next_prompt)) << session.last().screen();
    const Frame frame = session.last();
    for (std::size_t i = 0; i < pass.rows.size(); ++i) {
      EXPECT_EQ(frame.row(row + static_cast<int>(i)), pass.rows[i]) << frame.screen();
    }
    row = next_prompt;
  }
  const Frame frame = session.last();
  EXPECT_EQ(frame.row(1), title);
  std::string normal;
  for (int column = 1; column <= 80; ++column) normal += "07";
  for (const std::string& attributes : frame.attributes) EXPECT_EQ(attributes, normal);
  // The cells hold the bytes of the texts, blanks as 32.
  EXPECT_EQ(frame.byte(1, 1), 'C');
  EXPECT_EQ(frame.byte(3, 24), ' ');
}

// NO87 is shown in the window before the program draws its screen, as the
// terminal program writes it before it takes the screen over, every byte
// as its glyph; an empty or blank value, or another name, shows nothing.
TEST(WindowScreen, No87TextComesFirst) {
  struct Case {
    const char* entry;
    std::string text;
  };
  const Case cases[] = {
      {"NO87=  co-processor off", "co-processor off"},
      // Written as the terminal shows it, glyphs in UTF-8: drawn as the bytes.
      {"NO87=\x01\x1b[2J \xe9", "\u263a\u2190[2J \u0398"},
      {"NO87=   ", ""},
      {"no87=x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    WindowSession session({.environment = {c.entry}});
    ASSERT_TRUE(session.waits_at_prompt(3)) << session.last().screen();
    const std::vector<Frame> frames = session.frames();
    ASSERT_FALSE(frames.empty());
    if (c.text.empty()) {
      for (const Frame& frame : frames) {
        for (int row = 1; row <= 25; ++row) {
          ASSERT_TRUE(frame.row(row).empty() || frame.row(row) == title ||
                      frame.row(row) == prompt_shown)
              << frame.screen();
        }
      }
    } else {
      // The first frame with anything on it.
      auto shown = frames.begin();
      while (shown != frames.end() && shown->row(1).empty()) ++shown;
      ASSERT_NE(shown, frames.end());
      EXPECT_EQ(shown->row(1), c.text) << shown->screen();
      EXPECT_EQ(shown->cursor_shape, "hidden");
    }
    EXPECT_EQ(frames.back().row(1), title);
  }
}

// Resizing keeps the cells and the aspect: the largest whole scale that
// fits, the picture centred, and back to scale 1.
TEST(WindowScreen, Resize) {
  WindowSession session;
  ASSERT_TRUE(session.waits_at_prompt(3));
  session.type("2.5");
  ASSERT_TRUE(session.wait_for_row(3, "Enter hours as decimal: 2.5"));
  struct Case {
    int width, height, scale, x, y;
  };
  const Case cases[] = {
      {1400, 900, 2, 60, 50},
      {1600, 1200, 2, 160, 200},
      {900, 1000, 1, 130, 300},
      {640, 400, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    session.resize(c.width, c.height);
    ASSERT_TRUE(session.wait_until([&](const Frame& frame) {
      return frame.window_width == c.width && frame.window_height == c.height;
    })) << session.last().window_width << "x" << session.last().window_height;
    const Frame frame = session.last();
    EXPECT_EQ(frame.scale, c.scale);
    EXPECT_EQ(frame.x, c.x);
    EXPECT_EQ(frame.y, c.y);
    EXPECT_EQ(frame.row(1), title);
    EXPECT_EQ(frame.row(3), "Enter hours as decimal: 2.5");
    EXPECT_EQ(frame.cursor_column, 28);
  }
  // The entry goes on as before.
  session.key({"Return"});
  ASSERT_TRUE(session.waits_at_prompt(7)) << session.last().screen();
  EXPECT_EQ(session.last().row(5), result_row(" 2 HOURS,   30 MINUTES,   0 SECONDS"));
}

// The pixels of the window, from a screenshot of the display: every cell is
// its glyph in its colours at the frame's scale and place, the bars around
// the picture black; the cursor cell may be caught in either blink phase.
// The differences, one line each; empty when the window shows the frame.
std::vector<std::string> drawing_differences(const WindowSession& session) {
  std::vector<std::string> differences;
  const Frame frame = session.last();
  int width = 0;
  int height = 0;
  const std::vector<std::uint32_t> pixels = session.screenshot(width, height);
  if (width != frame.window_width || height != frame.window_height) {
    return {"the window is " + std::to_string(width) + "x" + std::to_string(height)};
  }
  const auto pixel = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; };

  using namespace window;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool is_cursor = row == frame.cursor_row && column == frame.cursor_column &&
                             frame.cursor_shape != "hidden";
      const CursorShape shape =
          frame.cursor_shape == "block" ? CursorShape::block : CursorShape::underline;
      bool matches_a_look = false;
      for (const bool cursor_phase : {false, true}) {
        if (cursor_phase && !is_cursor) continue;
        CellLook look;
        look.cell = {frame.byte(row, column), frame.attribute(row, column)};
        look.cursor = cursor_phase ? shape : CursorShape::hidden;
        std::vector<std::uint32_t> cell(glyph_width * glyph_height);
        paint_cell(look, cell, glyph_width, 0, 0);
        bool same = true;
        for (int y = 0; y < glyph_height * frame.scale && same; ++y) {
          for (int x = 0; x < glyph_width * frame.scale && same; ++x) {
            const int screen_x = frame.x + (column - 1) * glyph_width * frame.scale + x;
            const int screen_y = frame.y + (row - 1) * glyph_height * frame.scale + y;
            same = pixel(screen_x, screen_y) ==
                   cell[static_cast<std::size_t>((y / frame.scale) * glyph_width + x / frame.scale)];
          }
        }
        matches_a_look = matches_a_look || same;
      }
      if (!matches_a_look) {
        differences.push_back("cell " + std::to_string(row) + "," + std::to_string(column) +
                              " is not drawn as recorded");
      }
    }
  }
  // The bars: black.
  for (int y = 0; y < height; y += 7) {
    for (int x = 0; x < width; x += 7) {
      const bool inside = x >= frame.x && x < frame.x + 640 * frame.scale && y >= frame.y &&
                          y < frame.y + 400 * frame.scale;
      if (!inside && pixel(x, y) != 0) {
        differences.push_back("the bar at " + std::to_string(x) + "," + std::to_string(y) +
                              " is not black");
      }
    }
  }
  return differences;
}

// The record is written once the frame is presented; the display server may
// still be putting it on the screen, so the screenshot is taken again until
// it shows the frame.
void expect_drawn(const WindowSession& session) {
  std::vector<std::string> differences;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  do {
    differences = drawing_differences(session);
    if (differences.empty()) return;
  } while (std::chrono::steady_clock::now() < deadline);
  ADD_FAILURE() << differences.size() << " differences, the first: " << differences.front();
}

TEST(WindowScreen, ScreenshotMatchesTheGlyphTable) {
  WindowSession session;
  ASSERT_TRUE(session.waits_at_prompt(3));
  // Characters of every kind: letters, digits, accents, box drawing, and
  // the glyphs of control bytes typed as Ctrl+letter.
  session.type("2.5");
  session.key({"ctrl+a", "ctrl+d"});
  std::string line = "Enter hours as decimal: 2.5\u263a\u2666";
  ASSERT_TRUE(session.wait_for_row(3, line)) << session.last().screen();
  // The keys of these characters, by their X names, one at a time. The
  // harness gave each a key of its own in the keyboard map before the
  // program started, so that no press waits for a new mapping.
  const std::pair<const char*, const char*> keys[] = {
      {"eacute", "\u00e9"}, {"onehalf", "\u00bd"}, {"U2591", "\u2591"},
      {"U2502", "\u2502"},  {"Greek_pi", "\u03c0"}, {"sterling", "\u00a3"}};
  for (const auto& [name, character] : keys) {
    line += character;
    session.key({name});
    ASSERT_TRUE(session.wait_for_row(3, line)) << session.last().screen();
  }
  {
    SCOPED_TRACE("scale 1");
    expect_drawn(session);
  }
  session.resize(1400, 900);
  ASSERT_TRUE(session.wait_until([](const Frame& frame) { return frame.scale == 2; }));
  {
    SCOPED_TRACE("scale 2, letterboxed");
    expect_drawn(session);
  }
}

}  // namespace
}  // namespace quilby::display

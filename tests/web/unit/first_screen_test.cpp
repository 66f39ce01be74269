// The first screen that the page draws before the program's thread is
// there: the program's own start, ended at its first show, gives the very
// grid the program shows first, with or without a NO87 text; and the page's
// picture of it paints only what differs from the blank canvas.
#include "platform/web/first_screen_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/early_text.h"
#include "platform/web/web_screen.h"
#include "runtime/startup.h"
#include "support/fake_platform.h"
#include "support/grid_text.h"

namespace quilby::web {
namespace {

struct FirstScreenEnded {};

ScreenGrid first_screen(const std::vector<std::string>& settings) {
  FirstScreenPlatform platform([] { throw FirstScreenEnded{}; });
  platform.set_environment(settings);
  EXPECT_THROW(start(platform), FirstScreenEnded);
  EXPECT_TRUE(platform.first_screen().has_value());
  return platform.first_screen().value_or(ScreenGrid{});
}

// What the program shows first on a console: its first show, or the NO87
// text written before the take-over, drawn as the page draws it.
ScreenGrid program_first_screen(const std::vector<std::string>& settings) {
  FakePlatform platform;
  platform.environment_entries = settings;
  platform.keep_shown = true;
  EXPECT_THROW(start(platform), KeyboardStarved);  // at its first wait for a key
  if (!platform.output.empty()) {
    EarlyText early;
    early.write(reinterpret_cast<const std::uint8_t*>(platform.output.data()), platform.output.size());
    return early.grid();
  }
  EXPECT_FALSE(platform.shown.empty());
  return platform.shown.empty() ? ScreenGrid{} : platform.shown.front();
}

TEST(FirstScreen, IsTheScreenTheProgramShowsFirst) {
  struct Case {
    const char* what;
    std::vector<std::string> settings;
    std::string row_1;
  };
  const Case cases[] = {
      {"no settings", {}, "CONVERTS HOURS IN DECIMAL TO HOURS, MINUTES, SECONDS.   TRYMEL"},
      {"a NO87 text", {"NO87=  soft float"}, "soft float"},
      {"a blank NO87", {"NO87= "}, "CONVERTS HOURS IN DECIMAL TO HOURS, MINUTES, SECONDS.   TRYMEL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScreenGrid first = first_screen(c.settings);
    const ScreenGrid expected = program_first_screen(c.settings);
    EXPECT_EQ(testing::row_text(first, 1), c.row_1);
    EXPECT_TRUE(first.cells == expected.cells);
    EXPECT_EQ(first.cursor_row, expected.cursor_row);
    EXPECT_EQ(first.cursor_column, expected.cursor_column);
    EXPECT_EQ(first.cursor_shape, expected.cursor_shape);
  }
}

// The canvas starts black, as a blank screen looks: the first picture is
// the rows that hold the title and the prompt, not the whole screen, and a
// blank screen paints nothing.
TEST(FirstScreen, ThePicturePaintsOnlyWhatDiffersFromABlankScreen) {
  WebScreen blank;
  EXPECT_EQ(blank.update(0).width, 0);

  WebScreen screen;
  const ScreenGrid first = first_screen({});
  screen.set_grid(first, 0);
  const Patch patch = screen.update(0);
  EXPECT_EQ(patch.y, 0);
  EXPECT_EQ(patch.height, first.cursor_row * 16);  // down to the prompt's row
  EXPECT_EQ(patch.width, static_cast<int>(testing::row_text(first, 1).size()) * 8);  // the title's width
}

}  // namespace
}  // namespace quilby::web

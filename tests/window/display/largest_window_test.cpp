// A window made larger than any the screen is drawn in (32767 pixels a
// side, where the display itself gives up) is brought back to the largest
// size, and the program goes on in it.
#include <gtest/gtest.h>

#include "platform/window/screen_pixels.h"
#include "window/display/display_harness.h"

namespace quilby::display {
namespace {

TEST(WindowLargest, AWindowMadeHugeIsBroughtBackAndTheProgramGoesOn) {
  WindowSession session;
  ASSERT_TRUE(session.waits_at_prompt(3));
  session.resize(32767, 32767);
  ASSERT_TRUE(session.wait_until([](const Frame& frame) {
    return frame.window_width == window::largest_window_width &&
           frame.window_height == window::largest_window_height;
  })) << session.last().window_width << "x" << session.last().window_height;
  EXPECT_EQ(session.last().scale, window::largest_scale);
  session.type("2.5");
  session.key({"Return"});
  ASSERT_TRUE(session.waits_at_prompt(7)) << session.last().screen();
  EXPECT_EQ(session.last().row(5), result_row(" 2 HOURS,   30 MINUTES,   0 SECONDS"));
  for (const Frame& frame : session.frames()) {
    EXPECT_FALSE(window::beyond_largest_window(frame.window_width, frame.window_height))
        << "a frame drawn in a window of " << frame.window_width << "x" << frame.window_height;
  }
}

}  // namespace
}  // namespace quilby::display

// Start-up on the in-memory platform: the NO87 text, on the terminal and on
// a redirected stream, and a failed write of it.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "runtime/startup.h"
#include "support/fake_platform.h"
#include "support/grid_text.h"

namespace quilby {
namespace {

TEST(Startup, No87TextOnTheTerminalIsGlyphs) {
  // Every byte is its glyph: the control bytes too, so that ESC reaches the
  // terminal as an arrow and not as the start of a sequence.
  EXPECT_EQ(no87_on_terminal("ab 1"), "ab 1");
  EXPECT_EQ(no87_on_terminal("\x1b]2;x\x07"), "\u2190]2;x\u2022");
  EXPECT_EQ(no87_on_terminal("\x7f\x9b\xff"), "\u2302\u00a2 ");
}

// A NO87 text that cannot be written is lost output: the program ends with
// the device failure's report before its first statement runs.
TEST(Startup, FailedNo87WriteIsADeviceFailure) {
  struct Case {
    const char* what;
    bool console;
    int error;
    int status;
    const char* report;  // on the screen
  };
  const Case cases[] = {
      {"redirected, disk full", false, ENOSPC, 1, nullptr},
      {"terminal, device fault", true, EIO, 1, "Device fault in line No line number in module"},
      // A write that takes no byte and reports nothing.
      {"terminal, refused without an errno", true, 0, 1, "Device I/O error in line No line number in module"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    platform.input_console = c.console;
    platform.output_console = c.console;
    platform.input = "1\r";
    platform.environment_entries = {"NO87=x"};
    platform.output_error = c.error;
    platform.output_limit = 0;
    platform.keep_shown = true;
    platform.on_idle = [&] { platform.type("x"); };  // answers the closing prompt
    int status = -1;
    try {
      start(platform);
    } catch (const ProcessExit& exit) {
      status = exit.status;
    }
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(platform.input_read, 0u);  // no entry was read
    if (c.console) {
      ASSERT_FALSE(platform.shown.empty());
      std::string screen;
      for (int row = 1; row <= screen_height; ++row) {
        screen += testing::row_text(platform.shown.back(), row) + "\n";
      }
      EXPECT_NE(screen.find(c.report), std::string::npos) << screen;
      EXPECT_EQ(screen.find("CONVERTS"), std::string::npos) << screen;
    }
  }
}

}  // namespace
}  // namespace quilby

// The control keys as real keys of the window, the closing prompt, the
// bell, and the ways the program ends with their exit statuses.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "window/display/display_harness.h"

namespace quilby::display {
namespace {

// A file for the printer, removed at the end.
struct PrinterFile {
  PrinterFile() {
    char pattern[] = "/tmp/quilby-window-printer-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd >= 0) ::close(fd);
    path = pattern;
  }
  ~PrinterFile() { ::unlink(path.c_str()); }
  std::string path;
};

void expect_exit(const std::optional<Ending>& ending, int status) {
  ASSERT_TRUE(ending.has_value()) << "the program did not end";
  EXPECT_TRUE(ending->exited) << "killed by signal " << ending->value;
  EXPECT_EQ(ending->value, status);
}

// The break key, Ctrl with Pause or with Scroll Lock: "*Break*" after the
// typed text, the closing prompt, and status 0 after any key. With Alt held
// as well it is no break.
TEST(WindowControl, BreakKey) {
  for (const char* key : {"ctrl+Pause", "ctrl+Scroll_Lock"}) {
    SCOPED_TRACE(key);
    WindowSession session;
    ASSERT_TRUE(session.waits_at_prompt(3));
    session.type("12");
    session.key({"ctrl+alt+Pause", "ctrl+alt+Scroll_Lock"});
    session.type("3");
    ASSERT_TRUE(session.wait_for_row(3, prompt + "123")) << session.last().screen();
    session.key({key});
    ASSERT_TRUE(session.wait_for_row(4, closing_prompt)) << session.last().screen();
    EXPECT_EQ(session.last().row(3), prompt + "123*Break*");
    expect_exit(session.answer_closing_prompt(), 0);
  }
}

// The pause key, Pause alone or Ctrl+NumLock, holds the program; the next
// ordinary key resumes it and is not seen. The modifier and lock keys alone
// do not resume it; the break key ends the pause without a break.
TEST(WindowControl, PauseKey) {
  struct Case {
    const char* name;
    std::vector<std::string> strokes;  // after the pause key; '=' types text
    std::string line;
  };
  const Case cases[] = {
      {"the next key resumes unseen", {"=7", "=8"}, "8"},
      {"Shift and Ctrl alone do not resume", {"shift", "ctrl", "=7", "=8"}, "8"},
      {"Enter resumes unseen too", {"Return", "=9"}, "9"},
      {"the break key only resumes", {"ctrl+Pause", "=5"}, "5"},
  };
  for (const char* pause : {"Pause", "ctrl+Num_Lock"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(pause) + ": " + c.name);
      WindowSession session;
      ASSERT_TRUE(session.waits_at_prompt(3));
      // Each key once the program has taken the one before: the keys that
      // follow the pause key resume only once the pause is taken.
      ASSERT_TRUE(session.rests_after([&] { session.key({pause}); }));
      for (const std::string& stroke : c.strokes) {
        ASSERT_TRUE(session.rests_after([&] {
          if (stroke.starts_with("=")) {
            session.type(stroke.substr(1));
          } else {
            session.key({stroke});
          }
        })) << stroke;
      }
      ASSERT_TRUE(session.wait_for_row(3, prompt + c.line)) << session.last().screen();
      // Nothing else came of the keys: no break, the line goes on.
      session.key({"Return"});
      ASSERT_TRUE(session.waits_at_prompt(7)) << session.last().screen();
      EXPECT_EQ(session.last().row(4), "");
    }
  }
}

// The echo key, Ctrl+PrintScreen or Ctrl with the keypad '*': the typed
// line goes to the printer at Enter, then the output that follows; the
// editor rings for the key as well. Pressed again, the echo stops.
TEST(WindowControl, EchoKeyCopiesOutputToThePrinter) {
  const std::string first_pass =
      "2.75\r\r" + result_row(" 2 HOURS,   45 MINUTES,   0 SECONDS") + "\r\r" + prompt;
  for (const char* echo : {"ctrl+Print", "ctrl+KP_Multiply"}) {
    SCOPED_TRACE(echo);
    PrinterFile printer;
    WindowSession session({.environment = {"QUILBY_PRINTER=" + printer.path}});
    ASSERT_TRUE(session.waits_at_prompt(3));
    session.key({echo});
    ASSERT_TRUE(session.wait_until([](const Frame& frame) { return frame.bells == 1; }));
    session.type("2.75");
    session.key({"Return"});
    ASSERT_TRUE(session.waits_at_prompt(7)) << session.last().screen();
    EXPECT_EQ(session.last().row(3), prompt + "2.75");
    EXPECT_EQ(read_file(printer.path), first_pass);

    session.key({echo});
    session.type("1.5");
    session.key({"Return"});
    ASSERT_TRUE(session.waits_at_prompt(11)) << session.last().screen();
    EXPECT_EQ(read_file(printer.path), first_pass);
    EXPECT_EQ(session.last().bells, 2);
  }
}

// A printer that cannot be opened ends the program at the first echoed
// byte: the report, the closing prompt, status 1.
TEST(WindowControl, PrinterFailureEndsWithStatus1) {
  WindowSession session({.environment = {"QUILBY_PRINTER=/nonexistent/quilby-printer"}});
  ASSERT_TRUE(session.waits_at_prompt(3));
  session.key({"ctrl+Print"});
  session.type("2.75");
  session.key({"Return"});
  ASSERT_TRUE(session.wait_for_row(6, closing_prompt)) << session.last().screen();
  EXPECT_EQ(session.last().row(4),
            "Device unavailable in line 10 of module QUILBY   at address 1A2B:0050");
  expect_exit(session.answer_closing_prompt(), 1);
}

// The closing prompt waits for one ordinary key: the control keys and the
// modifier keys alone do not answer it.
TEST(WindowControl, ClosingPromptWaitsForAnOrdinaryKey) {
  WindowSession session;
  ASSERT_TRUE(session.waits_at_prompt(3));
  session.key({"ctrl+c"});
  ASSERT_TRUE(session.wait_for_row(4, closing_prompt)) << session.last().screen();
  EXPECT_EQ(session.last().row(3), prompt + "*Break*");
  // Each key once the prompt waits, and once the program has taken the
  // one before.
  for (const char* key : {"shift", "ctrl", "Caps_Lock", "Caps_Lock", "ctrl+Pause", "ctrl+Scroll_Lock",
                          "Pause", "ctrl+Num_Lock"}) {
    EXPECT_TRUE(session.rests_after([&] { session.key({key}); })) << key << " ended the program";
  }
  session.key({"x"});
  expect_exit(session.wait_for_end(), 0);
}

// Closing the window ends the program as a hang-up does; the signals end
// it as they end the terminal program.
TEST(WindowControl, EndsByWindowAndSignal) {
  struct Case {
    const char* name;
    int signal_number;  // 0: the window is closed
    int status;
  };
  const Case cases[] = {
      {"window closed", 0, 129},
      {"hang-up", SIGHUP, 129},
      {"termination", SIGTERM, 143},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowSession session;
    ASSERT_TRUE(session.waits_at_prompt(3));
    session.type("1.5");
    ASSERT_TRUE(session.wait_for_row(3, prompt + "1.5"));
    if (c.signal_number == 0) {
      session.close_window();
    } else {
      session.signal(c.signal_number);
    }
    expect_exit(session.wait_for_end(), c.status);
  }
  // The interrupt signal is the break key.
  WindowSession session;
  ASSERT_TRUE(session.waits_at_prompt(3));
  session.signal(SIGINT);
  ASSERT_TRUE(session.wait_for_row(4, closing_prompt)) << session.last().screen();
  expect_exit(session.answer_closing_prompt(), 0);
}

// The bell: a tone where there is a sound device, else a flash of the
// window that goes again.
TEST(WindowControl, BellToneOrFlash) {
  for (const bool sound : {true, false}) {
    SCOPED_TRACE(sound ? "tone" : "flash");
    WindowSession session({.sound = sound});
    ASSERT_TRUE(session.waits_at_prompt(3));
    session.key({"Up"});
    ASSERT_TRUE(session.wait_until([](const Frame& frame) { return frame.bells == 1; }));
    EXPECT_EQ(session.last().tone, sound);
    if (!sound) {
      ASSERT_TRUE(session.wait_until([](const Frame& frame) { return !frame.flash_on; }));
      bool flashed = false;
      for (const Frame& frame : session.frames()) flashed = flashed || frame.flash_on;
      EXPECT_TRUE(flashed);
    }
    EXPECT_EQ(session.last().row(3), prompt_shown);
  }
}

// Without a desktop there is no window to draw in: a message and status 1,
// not a program that waits unseen; the message alone, also without a
// runtime directory, where the libraries below would say that first.
TEST(WindowControl, WithoutADesktopEndsWithStatus1) {
  PrinterFile log;  // a scratch file for what the program says
  const pid_t child = fork();
  if (child == 0) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("XDG_RUNTIME_DIR");
    const int fd = ::open(log.path.c_str(), O_WRONLY | O_TRUNC);
    dup2(fd, 1);
    dup2(fd, 2);
    execl(QUILBY_WINDOW_BINARY, "quilby-window", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(read_file(log.path),
            "quilby-window: no desktop to open a window on (DISPLAY or WAYLAND_DISPLAY)\n");
}

}  // namespace
}  // namespace quilby::display

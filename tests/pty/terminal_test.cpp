// The program on a real terminal: the terminal is taken over for the run
// and given back on every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "pty/pty_harness.h"
#include "pty/program_screen.h"

namespace {

using quilby::pty::JobState;
using quilby::pty::Keyboard;
using quilby::pty::kitty_press;
using quilby::pty::kitty_release;
using quilby::pty::name;
using quilby::pty::on;
using quilby::pty::Options;
using quilby::pty::prompt;
using quilby::pty::prompt_shown;
using quilby::pty::Session;
using quilby::pty::settings_difference;
using quilby::pty::waits_at_prompt;

bool raw(const termios& settings) {
  return (settings.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (settings.c_iflag & (IXON | ICRNL)) == 0;
}

// The keypad transmit mode off after it was last on, where the entry of
// $TERM names it (xterm-256color; not xterm-kitty), and the cursor's colour
// given back after quilby's own: as the terminal told it (the kitty
// terminal of the harness tells it), else by OSC 112.
void expect_modes_given_back(const std::string& output, Keyboard keyboard) {
  const std::size_t keypad_on = output.rfind("\x1b[?1h\x1b=");
  if (keyboard == Keyboard::kitty) {
    EXPECT_EQ(keypad_on, std::string::npos);
  } else {
    ASSERT_NE(keypad_on, std::string::npos);
    EXPECT_NE(output.find("\x1b[?1l\x1b>", keypad_on), std::string::npos);
  }
  const std::size_t colour_set = output.rfind("\x1b]12;rgb:aa/aa/aa\a");
  ASSERT_NE(colour_set, std::string::npos);
  const std::string back = keyboard == Keyboard::kitty ? "\x1b]12;" + std::string(quilby::pty::told_cursor_colour) + "\a"
                                                       : std::string("\x1b]112\a");
  EXPECT_NE(output.find(back, colour_set), std::string::npos);
}

// The terminal as it was before the program: the same settings, the
// keyboard protocol popped as often as pushed and after it, autowrap and
// the cursor back, the cursor on the program's cursor cell.
void expect_given_back(Session& session, Keyboard keyboard, int cursor_row, int cursor_column) {
  EXPECT_EQ(settings_difference(session.initial_settings(), session.settings()), "");
  // The settings are given back after the bytes are written; the bytes may
  // still be on their way. The last of them shows the cursor.
  const std::string& output = session.output();
  EXPECT_TRUE(session.wait_until([&] {
    const std::size_t reset = output.rfind("\x1b[0 q");
    return reset != std::string::npos && output.find("\x1b[?25h", reset) != std::string::npos;
  }));
  if (keyboard == Keyboard::kitty) {
    EXPECT_EQ(session.count("\x1b[<u"), session.count("\x1b[>27u"));
    EXPECT_GT(output.rfind("\x1b[<u"), output.rfind("\x1b[>27u"));
  } else {
    EXPECT_EQ(session.count("\x1b[<u"), 0u);
  }
  EXPECT_GT(output.rfind("\x1b[?7h"), output.rfind("\x1b[?7l"));
  // The Meta key's setting: saved before it is set, put back as often.
  EXPECT_LT(output.find("\x1b[?1036s"), output.find("\x1b[?1036h"));
  EXPECT_EQ(session.count("\x1b[?1036r"), session.count("\x1b[?1036s"));
  EXPECT_GT(output.rfind("\x1b[?1036r"), output.rfind("\x1b[?1036h"));
  EXPECT_GT(output.rfind("\x1b[0 q"), output.rfind("\x1b[3 q"));
  expect_modes_given_back(output, keyboard);
  EXPECT_TRUE(session.cursor_visible());
  EXPECT_EQ(session.cursor_row(), cursor_row);
  EXPECT_EQ(session.cursor_column(), cursor_column);
}

TEST(PtyTerminal, RawModeWhileRunning) {
  for (const Keyboard keyboard : {Keyboard::legacy, Keyboard::kitty}) {
    SCOPED_TRACE(name(keyboard));
    Session session(on(keyboard));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    EXPECT_TRUE(raw(session.settings()));
    EXPECT_FALSE(raw(session.initial_settings()));
  }
}

TEST(PtyTerminal, EndSignalsGiveTheTerminalBack) {
  struct Case {
    Keyboard keyboard;
    int signal_number;
    int status;
  };
  const Case cases[] = {
      {Keyboard::legacy, SIGTERM, 143},
      {Keyboard::kitty, SIGTERM, 143},
      {Keyboard::legacy, SIGHUP, 129},
      {Keyboard::kitty, SIGHUP, 129},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(name(c.keyboard)) + " signal " + std::to_string(c.signal_number));
    Session session(on(c.keyboard));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.type("12");
    ASSERT_TRUE(session.wait_for_row(3, prompt + "12"));
    session.signal(c.signal_number);
    const auto end = session.wait_for_end();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->kind, JobState::Kind::exited);
    EXPECT_EQ(end->value, c.status);
    // No message: the screen is as it was.
    EXPECT_EQ(session.row(3), prompt + "12");
    EXPECT_EQ(session.row(4), "");
    expect_given_back(session, c.keyboard, 3, 27);
  }
}

TEST(PtyTerminal, BreakKeysEndWithTheClosingPrompt) {
  struct Case {
    const char* name;
    Keyboard keyboard;
    std::string keys;  // empty: SIGINT, the legacy terminal's break key
  };
  const Case cases[] = {
      {"Ctrl+C legacy", Keyboard::legacy, "\x03"},
      {"SIGINT legacy", Keyboard::legacy, ""},
      {"Ctrl+C kitty", Keyboard::kitty, kitty_press('c', 5) + kitty_release('c', 5)},
      // LeftCtrl down, Pause with Ctrl, then the releases.
      {"Ctrl+Pause kitty", Keyboard::kitty,
       kitty_press(57442) + kitty_press(57362, 5) + kitty_release(57362, 5) +
           kitty_release(57442, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session(on(c.keyboard));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.type("12");
    ASSERT_TRUE(session.wait_for_row(3, prompt + "12"));
    if (c.keys.empty()) {
      session.signal(SIGINT);
    } else {
      session.send(c.keys);
    }
    ASSERT_TRUE(session.wait_for_row(4, "Hit any key to return to system")) << session.screen();
    EXPECT_EQ(session.row(3), prompt + "12*Break*");
    const auto end = session.answer_closing_prompt();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->kind, JobState::Kind::exited);
    EXPECT_EQ(end->value, 0);
    expect_given_back(session, c.keyboard, 5, 1);
  }
}

// A stop from outside gives the terminal back while stopped; continuing
// takes it again and repaints.
TEST(PtyTerminal, StopAndContinue) {
  for (const Keyboard keyboard : {Keyboard::legacy, Keyboard::kitty}) {
    SCOPED_TRACE(name(keyboard));
    Session session(on(keyboard));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.type("1.5");
    ASSERT_TRUE(session.wait_for_row(3, prompt + "1.5"));

    session.signal(SIGTSTP);
    ASSERT_TRUE(session.wait_for_stop());
    EXPECT_EQ(session.job().value, SIGTSTP);
    expect_given_back(session, keyboard, 3, 28);

    const std::size_t paints = session.count("\x1b[2J");
    session.signal(SIGCONT);
    ASSERT_TRUE(session.wait_for_output("\x1b[2J", paints + 1)) << "repainted";
    ASSERT_TRUE(session.wait_until([&] { return session.cursor_visible(); }));
    EXPECT_TRUE(raw(session.settings()));
    EXPECT_EQ(session.row(3), prompt + "1.5");
    EXPECT_EQ(session.cursor_column(), 28);
    if (keyboard == Keyboard::kitty) {
      EXPECT_EQ(session.count("\x1b[>27u"), 2u);
    }
    EXPECT_EQ(session.count("\x1b[?1h\x1b="), keyboard == Keyboard::kitty ? 0u : 2u);
    EXPECT_EQ(session.count("\x1b]12;rgb:aa/aa/aa\a"), 2u);

    // And the line editor carries on where it was.
    session.type("\r");
    ASSERT_TRUE(waits_at_prompt(session, 7));
    EXPECT_EQ(session.row(5), std::string(28, ' ') + " 1 HOURS,   30 MINUTES,   0 SECONDS");
  }
}

std::string temporary_file(const std::string& contents) {
  char name[] = "/tmp/quilby-pty-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(fd, contents.data(), contents.size());
    ::close(fd);
  }
  return name;
}

// With the lines from a file, the screen is still the terminal: the typed
// bytes are echoed there and the end of the input ends the run.
TEST(PtyTerminal, InputFromAFile) {
  Options options;
  options.input_file = temporary_file("2.75\r");
  Session session(options);
  const auto end = session.wait_for_end();
  ::unlink(options.input_file.c_str());
  ASSERT_TRUE(end.has_value()) << session.screen();
  EXPECT_EQ(end->kind, JobState::Kind::exited);
  EXPECT_EQ(end->value, 0);
  ASSERT_TRUE(session.wait_until([&] { return session.row(8).starts_with("Input past end of file"); }))
      << session.screen();
  EXPECT_EQ(session.row(3), prompt + "2.75");
  EXPECT_EQ(session.row(5), std::string(28, ' ') + " 2 HOURS,   45 MINUTES,   0 SECONDS");
  EXPECT_EQ(session.row(7), prompt_shown);
  EXPECT_EQ(settings_difference(session.initial_settings(), session.settings()), "");
}

// With the output in a file, the console is the controlling terminal: the
// echo of the typed line is drawn there, the printed text goes to the file.
TEST(PtyTerminal, OutputToAFile) {
  Options options;
  options.output_file = temporary_file("");
  Session session(options);
  // The line editor waits: the cursor is shown where the screen's cursor is.
  ASSERT_TRUE(session.wait_until([&] { return session.count("\x1b[3 q") == 1; }));
  session.type("2.75");
  ASSERT_TRUE(session.wait_until([&] { return session.row(1) == "2.75"; })) << session.screen();
  session.signal(SIGTERM);
  const auto end = session.wait_for_end();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->value, 143);
  EXPECT_EQ(settings_difference(session.initial_settings(), session.settings()), "");
  std::ifstream file(options.output_file, std::ios::binary);
  std::stringstream written;
  written << file.rdbuf();
  ::unlink(options.output_file.c_str());
  EXPECT_TRUE(written.str().starts_with("CONVERTS HOURS")) << written.str();
}

}  // namespace

namespace {

// A crash is a way out too: the terminal is given back before the signal
// ends the process. (The sanitizers of the test builds take SIGSEGV, SIGBUS
// and SIGFPE for their own reports; these two go by the same way.)
TEST(PtyTerminal, CrashGivesTheTerminalBack) {
  for (const Keyboard keyboard : {Keyboard::legacy, Keyboard::kitty}) {
    for (const int signal_number : {SIGABRT, SIGILL}) {
      SCOPED_TRACE(std::string(name(keyboard)) + " signal " + std::to_string(signal_number));
      Session session(on(keyboard));
      ASSERT_TRUE(waits_at_prompt(session, 3));
      session.signal(signal_number);
      const auto end = session.wait_for_end();
      ASSERT_TRUE(end.has_value());
      EXPECT_FALSE(end->kind == JobState::Kind::exited && end->value == 0);
      EXPECT_EQ(settings_difference(session.initial_settings(), session.settings()), "");
      const std::string& output = session.output();
      EXPECT_EQ(session.count("\x1b[<u"), session.count("\x1b[>27u"));
      EXPECT_GT(output.rfind("\x1b[?7h"), output.rfind("\x1b[?7l"));
  // The Meta key's setting: saved before it is set, put back as often.
  EXPECT_LT(output.find("\x1b[?1036s"), output.find("\x1b[?1036h"));
  EXPECT_EQ(session.count("\x1b[?1036r"), session.count("\x1b[?1036s"));
  EXPECT_GT(output.rfind("\x1b[?1036r"), output.rfind("\x1b[?1036h"));
      EXPECT_GT(output.rfind("\x1b[?25h"), output.rfind("\x1b[?25l"));
      expect_modes_given_back(output, keyboard);
    }
  }
}

}  // namespace

// The control keys, the break path, device failures and the ways out of the
// program, on a real terminal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pty/pty_harness.h"
#include "pty/program_screen.h"
#include "support/open_files.h"

namespace {

using namespace std::chrono_literals;
using quilby::pty::closing_prompt;
using quilby::pty::foreign_output;
using quilby::pty::HeldFifo;
using quilby::pty::JobState;
using quilby::pty::Keyboard;
using quilby::pty::keystroke;
using quilby::pty::kitty_press;
using quilby::pty::kitty_release;
using quilby::pty::name;
using quilby::pty::on;
using quilby::pty::Options;
using quilby::pty::prompt;
using quilby::pty::prompt_shown;
using quilby::pty::result_row;
using quilby::pty::ScratchFile;
using quilby::pty::Session;
using quilby::pty::settings_difference;
using quilby::pty::Stroke;
using quilby::pty::title;
using quilby::pty::typed;
using quilby::pty::waits_at_prompt;

bool cursor_waits_at(Session& session, int row, int column) {
  return session.wait_until([&] {
    return session.cursor_visible() && session.cursor_row() == row &&
           session.cursor_column() == column;
  });
}

// With the output in a file, the screen shows only the echo: the line editor
// waits once the cursor is given its shape and shown.
bool editor_waits(Session& session) {
  return session.wait_until([&] {
    return session.count("\x1b[3 q") > 0 && session.output().ends_with("\x1b[?25h");
  });
}

// The program waits for a key (or its input) and has not ended.
::testing::AssertionResult waits_for_a_key(Session& session) {
  if (session.wait_for_rest()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not waiting\n" << session.threads() << session.screen();
}

// Does each action (one send or a signal) and waits until the program has
// taken it and waits again: true when the screen is then as it was.
::testing::AssertionResult screen_stays_after(Session& session,
                                              const std::vector<std::function<void()>>& actions) {
  const std::string before = session.screen();
  for (const auto& action : actions) {
    if (!session.rests_after(action)) {
      return ::testing::AssertionFailure() << "the program did not rest\n" << session.threads();
    }
    if (session.screen() != before) return ::testing::AssertionFailure() << "the screen changed";
  }
  return ::testing::AssertionSuccess();
}

// One action for each key, and for each character of `text`.
std::function<void()> pressing(Session& session, Stroke stroke) {
  return [&session, stroke] { session.press(stroke); };
}
std::vector<std::function<void()>> typing(Session& session, const std::string& text) {
  std::vector<std::function<void()>> actions;
  for (const char c : text) actions.push_back([&session, c] { session.type(std::string(1, c)); });
  return actions;
}

// The pause key in the key wait shows nothing: the screen stays. Once the
// program has taken it and waits again, the key hook takes the keys that
// follow as the resume key.
bool pauses(Session& session, Stroke pause) {
  return bool(screen_stays_after(session, {pressing(session, pause)}));
}

// The terminal as it was before the program: the same settings, the kitty
// protocol popped after its push, autowrap and the cursor back, and the
// cursor where the program's cursor stood.
void expect_given_back(Session& session, std::optional<std::pair<int, int>> cursor) {
  EXPECT_EQ(settings_difference(session.initial_settings(), session.settings()), "");
  const std::string& output = session.output();
  // The settings are restored after the last bytes are written; those may
  // still be on their way.
  EXPECT_TRUE(session.wait_until([&] {
    const std::size_t reset = output.rfind("\x1b[0 q");
    return reset != std::string::npos && output.find("\x1b[?25h", reset) != std::string::npos;
  }));
  if (session.keyboard() == Keyboard::kitty) {
    EXPECT_EQ(session.count("\x1b[>27u"), 1u);
    EXPECT_EQ(session.count("\x1b[<u"), 1u);
    EXPECT_GT(output.rfind("\x1b[<u"), output.rfind("\x1b[>27u"));
  } else {
    EXPECT_EQ(session.count("\x1b[>27u"), 0u);
    EXPECT_EQ(session.count("\x1b[<u"), 0u);
  }
  EXPECT_NE(output.find("\x1b[?7h", output.rfind("\x1b[?7l")), std::string::npos) << "autowrap on";
  EXPECT_TRUE(session.cursor_visible());
  if (cursor) {
    EXPECT_EQ(session.cursor_row(), cursor->first);
    EXPECT_EQ(session.cursor_column(), cursor->second);
  }
}

void expect_exit(const std::optional<JobState>& end, int status) {
  ASSERT_TRUE(end.has_value()) << "the program did not end";
  EXPECT_EQ(end->kind, JobState::Kind::exited);
  EXPECT_EQ(end->value, status);
}

// A break while the line is typed: the break key ends at once with "*Break*"
// at the cursor, over what follows it; Ctrl+C first goes to the end of the
// typed text. Then a line end, the closing prompt, one key, a line end.
TEST(PtyControl, BreakWhileTyping) {
  struct Case {
    const char* name;
    Keyboard keyboard;
    std::string line;
    std::vector<Stroke> moves;
    int cursor_column;  // on row 3, after the moves
    std::function<void(Session&)> break_it;
    std::vector<std::pair<int, std::string>> rows;  // the last is the closing prompt's
  };
  const auto press = [](Stroke stroke) { return [stroke](Session& s) { s.press(stroke); }; };
  const auto ctrl_c = [](Session& s) { s.type("\x03"); };
  const auto sigint = [](Session& s) { s.signal(SIGINT); };
  const std::vector<Stroke> back3 = {Stroke::left, Stroke::left, Stroke::left};
  const std::string hundred = [] {
    std::string text;
    for (int i = 0; i < 10; ++i) text += "1234567890";
    return text;
  }();
  const Case cases[] = {
      {"Ctrl+Pause", Keyboard::kitty, "12345", back3, 27, press(Stroke::break_key),
       {{3, prompt + "12*Break*"}, {4, closing_prompt}}},
      {"Ctrl+ScrollLock", Keyboard::kitty, "12345", back3, 27, press(Stroke::break_on_scroll_lock),
       {{3, prompt + "12*Break*"}, {4, closing_prompt}}},
      {"Ctrl+Pause without flags", Keyboard::legacy, "12345", back3, 27, press(Stroke::break_key),
       {{3, prompt + "12*Break*"}, {4, closing_prompt}}},
      {"SIGINT", Keyboard::legacy, "12345", back3, 27, sigint,
       {{3, prompt + "12*Break*"}, {4, closing_prompt}}},
      {"Ctrl+C", Keyboard::legacy, "12345", back3, 27, ctrl_c,
       {{3, prompt + "12345*Break*"}, {4, closing_prompt}}},
      {"Ctrl+C", Keyboard::kitty, "12345", back3, 27, ctrl_c,
       {{3, prompt + "12345*Break*"}, {4, closing_prompt}}},
      // A line over two rows with the cursor back on the first.
      {"Ctrl+C on a long line", Keyboard::kitty, hundred, {Stroke::home}, 25, ctrl_c,
       {{3, prompt + hundred.substr(0, 56)}, {4, hundred.substr(56) + "*Break*"}, {5, closing_prompt}}},
      // The line end after "*Break*" goes to the next row, inside the typed
      // text, and the closing prompt overwrites it there.
      {"SIGINT on a long line", Keyboard::legacy, hundred, {Stroke::home}, 25, sigint,
       {{3, prompt + "*Break*" + hundred.substr(7, 49)},
        {4, closing_prompt + hundred.substr(56 + closing_prompt.size())}}},
      // The lock bits in the mods field do not hide the Ctrl bit.
      {"Ctrl+Pause with Caps Lock and Num Lock on", Keyboard::kitty, "12345", back3, 27,
       [](Session& s) {
         s.send("\x1b[57442;193u\x1b[57362;197u\x1b[57362;197:3u\x1b[57442;197:3u");
       },
       {{3, prompt + "12*Break*"}, {4, closing_prompt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(name(c.keyboard)) + ": " + c.name);
    Session session(on(c.keyboard));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.type(c.line);
    ASSERT_TRUE(session.wait_for_row(3, prompt + c.line.substr(0, 56))) << session.screen();
    for (const Stroke move : c.moves) session.press(move);
    ASSERT_TRUE(cursor_waits_at(session, 3, c.cursor_column)) << session.screen();

    c.break_it(session);
    ASSERT_TRUE(session.wait_for_row(c.rows.back().first, c.rows.back().second)) << session.screen();
    for (const auto& [row, text] : c.rows) EXPECT_EQ(session.row(row), text) << "row " << row;
    // The closing prompt is no edit: it shows no cursor, however the break came.
    EXPECT_TRUE(session.wait_until([&] { return !session.cursor_visible(); })) << "cursor shown";
    EXPECT_TRUE(waits_for_a_key(session)) << "waits for a key";
    expect_exit(session.answer_closing_prompt(), 0);
    expect_given_back(session, std::pair{c.rows.back().first + 1, 1});
  }
}

// Every key press ends the closing prompt's wait, also a key that has no code
// in the line editor's table; a modifier key alone does not.
TEST(PtyControl, ClosingPromptTakesAnyKey) {
  struct Case {
    const char* name;
    Keyboard keyboard;
    std::string key;
  };
  const Case cases[] = {
      {"a character code page 437 lacks", Keyboard::legacy, "\u20ac"},
      {"Alt+Backspace", Keyboard::legacy, "\x1b\x7f"},
      {"Ctrl+Alt+A", Keyboard::kitty, kitty_press('a', 7) + kitty_release('a', 7)},
      {"Ctrl+.", Keyboard::kitty, kitty_press('.', 5) + kitty_release('.', 5)},
      {"F13", Keyboard::kitty, kitty_press(57376) + kitty_release(57376)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(name(c.keyboard)) + ": " + c.name);
    Session session(on(c.keyboard));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.type("\x03");
    ASSERT_TRUE(session.wait_for_row(4, closing_prompt)) << session.screen();
    // Keys before the prompt's wait are discarded: the key comes once it
    // waits, after modifier keys alone, which must not end it.
    ASSERT_TRUE(waits_for_a_key(session)) << "ended before its key";
    if (c.keyboard == Keyboard::kitty) {
      ASSERT_TRUE(session.rests_after([&] {
        session.send(kitty_press(57444) + kitty_release(57444, 9));  // Super
      })) << "ended before its key";
      ASSERT_TRUE(session.rests_after([&] {
        session.send(kitty_press(57441) + kitty_release(57441, 2));  // Shift
      })) << "ended before its key";
    }
    session.send(c.key);
    expect_exit(session.wait_for_end(), 0);
  }
}

// At the bottom of the window each line end of the end scrolls it: the one
// before the closing prompt and the one after its key.
TEST(PtyControl, BreakAtTheBottomOfTheWindow) {
  Session session;
  ASSERT_TRUE(waits_at_prompt(session, 3));
  for (int pass = 1; pass <= 6; ++pass) {
    session.type(std::to_string(pass) + "\r");
    ASSERT_TRUE(waits_at_prompt(session, std::min(3 + 4 * pass, 24)));
  }
  session.type("\x03");
  ASSERT_TRUE(session.wait_for_row(24, closing_prompt)) << session.screen();
  EXPECT_EQ(session.row(23), prompt + "*Break*");
  EXPECT_EQ(session.row(22), "");
  EXPECT_EQ(session.row(21), result_row(" 6 HOURS,   0 MINUTES,   0 SECONDS"));
  expect_exit(session.answer_closing_prompt(), 0);
  expect_given_back(session, std::pair{24, 1});
  EXPECT_EQ(session.row(22), prompt + "*Break*");
  EXPECT_EQ(session.row(23), closing_prompt);
  EXPECT_EQ(session.row(24), "");
  EXPECT_EQ(session.row(25), "");
}

// A printer that takes nothing until the test lets it: a FIFO whose buffer
// the test has filled. The echo is written with the output, before the next
// wait for a key, and the program waits there for the printer.
class StuckPrinter {
 public:
  StuckPrinter() {
    if (::mkdtemp(directory_) == nullptr) return;
    path_ = std::string(directory_) + "/printer";
    if (::mkfifo(path_.c_str(), 0600) != 0) return;
    // Opened for reading and writing, it opens at once and holds the FIFO
    // open for the program's writes.
    fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    const std::string block(4096, '.');
    while (fd_ >= 0 && ::write(fd_, block.data(), block.size()) > 0) {
    }
  }
  ~StuckPrinter() {
    if (fd_ >= 0) ::close(fd_);
    ::unlink(path_.c_str());
    ::rmdir(directory_);
  }
  StuckPrinter(const StuckPrinter&) = delete;
  StuckPrinter& operator=(const StuckPrinter&) = delete;

  bool ready() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  // Whether `program` has the printer open: from then on its write blocks.
  bool opened_by(pid_t program) const {
    for (const quilby::testing::OpenFile& file : quilby::testing::open_file_targets(program)) {
      if (file.target == path_) return true;
    }
    return false;
  }

  // Takes what is in the FIFO, making room for the program's bytes.
  void drain() {
    char bytes[4096];
    while (::read(fd_, bytes, sizeof bytes) > 0) {
    }
  }

  // Goes away: with no reader left, the blocked write fails with EPIPE.
  void fail() {
    ::close(fd_);
    fd_ = -1;
  }

 private:
  char directory_[32] = "/tmp/quilby-pty-fifo-XXXXXX";
  std::string path_;
  int fd_ = -1;
};

// The tests that hold the program see its open files in /proc.
bool open_files_seen() { return ::access("/proc/self/fd", F_OK) == 0; }

// Holds the program after Enter, before it waits for the next line: the echo
// is on and the line goes to a printer that takes nothing.
bool held_at_enter(Session& session, const StuckPrinter& printer) {
  session.press(Stroke::echo_key);
  session.type("2.75");
  if (!session.wait_for_row(3, prompt + "2.75")) return false;
  session.type("\r");
  if (!session.wait_until([&] { return printer.opened_by(session.pid()); })) return false;
  // The echo is buffered: the program blocks at its next flush, before the
  // next line's key wait. It is held once its thread sleeps there.
  return session.wait_for_rest();
}

// Keys typed ahead of the end are discarded before the closing prompt waits,
// so they do not answer it: after the break key, and after a device failure,
// which discards nothing before its report. The program is held by the
// printer while the keys come, so that they are typed ahead.
TEST(PtyControl, KeysTypedAheadDoNotAnswerTheClosingPrompt) {
  struct Case {
    const char* name;
    Keyboard keyboard;
    bool printer_fails;  // else the break key ends it
    std::vector<std::pair<int, std::string>> rows;  // the last is the closing prompt's
    int status;
  };
  const std::string report = "Device I/O error in line 10 of module QUILBY   at address 1A2B:0050";
  // The answer and the next prompt are shown once the printer takes them.
  const Case cases[] = {
      {"break key", Keyboard::legacy, false, {{7, prompt + "*Break*"}, {8, closing_prompt}}, 0},
      {"break key", Keyboard::kitty, false, {{7, prompt + "*Break*"}, {8, closing_prompt}}, 0},
      {"printer failure", Keyboard::legacy, true,
       {{7, prompt_shown}, {8, report}, {9, ""}, {10, closing_prompt}}, 1},
      {"printer failure", Keyboard::kitty, true,
       {{7, prompt_shown}, {8, report}, {9, ""}, {10, closing_prompt}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(name(c.keyboard)) + ": " + c.name);
    if (!open_files_seen()) GTEST_SKIP() << "no /proc to see the printer opened";
    StuckPrinter printer;
    ASSERT_TRUE(printer.ready());
    Session session(on(c.keyboard, {"QUILBY_PRINTER=" + printer.path()}));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    ASSERT_TRUE(held_at_enter(session, printer)) << session.screen();

    std::vector<std::function<void()>> keys = typing(session, "xyz");
    if (!c.printer_fails) keys.insert(keys.begin(), pressing(session, Stroke::break_key));
    EXPECT_TRUE(screen_stays_after(session, keys)) << session.screen();
    if (c.printer_fails) printer.fail();
    ASSERT_TRUE(session.wait_until([&] {
      if (!c.printer_fails) printer.drain();
      return session.row(c.rows.back().first) == c.rows.back().second;
    })) << session.screen();
    for (const auto& [row, text] : c.rows) EXPECT_EQ(session.row(row), text) << "row " << row;
    EXPECT_TRUE(waits_for_a_key(session)) << "a key typed ahead answered";
    expect_exit(session.answer_closing_prompt(), c.status);
    expect_given_back(session, std::pair{c.rows.back().first + 1, 1});
  }
}

// The pause key holds the program. Shift, Ctrl, CapsLock and Insert do not
// resume it; an ordinary key does and is not seen by the program: an Enter
// that resumes does not end the line.
TEST(PtyControl, PauseHoldsUntilAnOrdinaryKey) {
  struct Case {
    Keyboard keyboard;
    Stroke pause;
  };
  const Case cases[] = {
      {Keyboard::kitty, Stroke::pause_key},
      {Keyboard::kitty, Stroke::pause_alone},
      {Keyboard::legacy, Stroke::pause_key},
      {Keyboard::legacy, Stroke::pause_alone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(name(c.keyboard)) +
                 (c.pause == Stroke::pause_key ? ": Ctrl+NumLock" : ": Pause"));
    Session session(on(c.keyboard));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.type("2.75");
    ASSERT_TRUE(session.wait_for_row(3, prompt + "2.75"));
    ASSERT_TRUE(pauses(session, c.pause)) << session.screen();

    // Had one of them resumed, this Enter would end the line.
    EXPECT_TRUE(screen_stays_after(
        session, {pressing(session, Stroke::shift_alone), pressing(session, Stroke::ctrl_alone),
                  pressing(session, Stroke::caps_lock), pressing(session, Stroke::insert),
                  [&] { session.type("\r"); }}))
        << session.screen();
    // Resumed: the Insert did not reach the line editor either.
    EXPECT_EQ(session.cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);

    session.type("\r");
    ASSERT_TRUE(waits_at_prompt(session, 7));
    EXPECT_EQ(session.row(3), prompt + "2.75");
    EXPECT_EQ(session.row(5), result_row(" 2 HOURS,   45 MINUTES,   0 SECONDS"));
    EXPECT_EQ(session.bells(), 0);
  }
}

// The break key while paused only resumes; a second press breaks.
TEST(PtyControl, BreakKeyWhilePausedOnlyResumes) {
  struct Case {
    const char* name;
    Keyboard keyboard;
    Stroke pause;
    std::function<void(Session&)> break_it;
  };
  const auto ctrl_pause = [](Session& s) { s.press(Stroke::break_key); };
  const auto sigint = [](Session& s) { s.signal(SIGINT); };
  const Case cases[] = {
      {"Ctrl+NumLock, Ctrl+Pause", Keyboard::kitty, Stroke::pause_key, ctrl_pause},
      {"Pause, Ctrl+Pause", Keyboard::legacy, Stroke::pause_alone, ctrl_pause},
      {"Pause, SIGINT", Keyboard::legacy, Stroke::pause_alone, sigint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(name(c.keyboard)) + ": " + c.name);
    Session session(on(c.keyboard));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.type("1.5");
    ASSERT_TRUE(session.wait_for_row(3, prompt + "1.5"));
    ASSERT_TRUE(pauses(session, c.pause)) << session.screen();

    EXPECT_TRUE(screen_stays_after(session, {[&] { c.break_it(session); }}))
        << "no break while paused\n" << session.screen();
    // Running again: the Enter ends the line.
    session.type("\r");
    ASSERT_TRUE(waits_at_prompt(session, 7));
    EXPECT_EQ(session.row(5), result_row(" 1 HOURS,   30 MINUTES,   0 SECONDS"));

    c.break_it(session);
    ASSERT_TRUE(session.wait_for_row(8, closing_prompt)) << session.screen();
    EXPECT_EQ(session.row(7), prompt + "*Break*");
    expect_exit(session.answer_closing_prompt(), 0);
    expect_given_back(session, std::pair{9, 1});
  }
}

// Control keys pressed while a statement runs are served at the next
// statement: the statement finishes and "*Break*" is written where its
// output left the cursor. The pause key and the break key before one poll
// pause and break at once, unpaused, so an ordinary key answers the closing
// prompt. The program is held after Enter by a printer that takes nothing,
// until the keys are in.
TEST(PtyControl, ControlKeysDuringAStatement) {
  struct Case {
    const char* name;
    Keyboard keyboard;
    Stroke keys;
  };
  const Case cases[] = {
      {"break key", Keyboard::kitty, Stroke::break_key},
      {"break key", Keyboard::legacy, Stroke::break_key},
      {"pause key, then break key", Keyboard::kitty, Stroke::pause_then_break},
      {"pause key, then break key", Keyboard::legacy, Stroke::pause_then_break},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(name(c.keyboard)) + ": " + c.name);
    if (!open_files_seen()) GTEST_SKIP() << "no /proc to see the printer opened";
    StuckPrinter printer;
    ASSERT_TRUE(printer.ready());
    Session session(on(c.keyboard, {"QUILBY_PRINTER=" + printer.path()}));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    ASSERT_TRUE(held_at_enter(session, printer)) << session.screen();
    EXPECT_TRUE(screen_stays_after(session, {pressing(session, c.keys)})) << session.screen();

    ASSERT_TRUE(session.wait_until([&] {
      printer.drain();
      return session.row(8) == closing_prompt;
    })) << session.screen();
    EXPECT_EQ(session.row(3), prompt + "2.75");
    EXPECT_EQ(session.row(7), prompt + "*Break*");
    expect_exit(session.answer_closing_prompt(), 0);
    expect_given_back(session, std::pair{9, 1});
  }
}

// Ctrl+Alt with the break key or the pause key is swallowed and does
// nothing: no break, no pause, nothing in the line.
TEST(PtyControl, CtrlAltBreakAndPauseDoNothing) {
  for (const Keyboard keyboard : {Keyboard::legacy, Keyboard::kitty}) {
    SCOPED_TRACE(name(keyboard));
    Session session(on(keyboard));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.type("1");
    session.press(Stroke::ctrl_alt_break);
    session.press(Stroke::ctrl_alt_pause);
    // Were the program paused, the 2 would resume it and not be typed.
    session.type("2");
    ASSERT_TRUE(session.wait_for_row(3, prompt + "12")) << session.screen();
    session.type("\r");
    ASSERT_TRUE(waits_at_prompt(session, 7));
    EXPECT_EQ(session.row(5), result_row(" 12 HOURS,   0 MINUTES,   0 SECONDS"));
    EXPECT_EQ(session.bells(), 0);
  }
}

// The echo key turns printer echo on at the next poll: the typed line goes
// to the printer at Enter, then the output that follows, a new line as the
// byte 13 alone. Pressed again, it turns the echo off.
TEST(PtyControl, EchoKeyCopiesOutputToThePrinter) {
  struct Case {
    const char* name;
    Keyboard keyboard;
    Stroke echo;
  };
  const Case cases[] = {
      {"Ctrl+PrintScreen", Keyboard::kitty, Stroke::echo_key},
      {"Ctrl with the keypad *", Keyboard::kitty, Stroke::echo_on_keypad},
      {"Ctrl+PrintScreen without flags", Keyboard::legacy, Stroke::echo_key},
  };
  const std::string first_pass = "2.75\r\r" + result_row(" 2 HOURS,   45 MINUTES,   0 SECONDS") +
                                 "\r\r" + prompt;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(name(c.keyboard)) + ": " + c.name);
    ScratchFile printer;
    Session session(on(c.keyboard, {"QUILBY_PRINTER=" + printer.path()}));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.press(c.echo);
    session.type("2.75\r");
    ASSERT_TRUE(waits_at_prompt(session, 7));
    EXPECT_EQ(printer.contents(), first_pass);

    session.press(c.echo);
    session.type("1.5\r");
    ASSERT_TRUE(waits_at_prompt(session, 11));
    EXPECT_EQ(session.row(9), result_row(" 1 HOURS,   30 MINUTES,   0 SECONDS"));
    EXPECT_EQ(printer.contents(), first_pass);
  }
}

// The echo key goes on to the keyboard after the key hook has taken it, and
// the line editor rings for Ctrl+PrtSc: the same for both keys that carry it.
TEST(PtyControl, EchoKeyAlsoReachesTheLineEditor) {
  struct Case {
    const char* name;
    Keyboard keyboard;
    Stroke echo;
  };
  const Case cases[] = {
      {"Ctrl+PrintScreen", Keyboard::kitty, Stroke::echo_key},
      {"Ctrl with the keypad *", Keyboard::kitty, Stroke::echo_on_keypad},
      {"Ctrl+PrintScreen without flags", Keyboard::legacy, Stroke::echo_key},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(name(c.keyboard)) + ": " + c.name);
    ScratchFile printer;
    Session session(on(c.keyboard, {"QUILBY_PRINTER=" + printer.path()}));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.press(c.echo);
    session.type("7");
    ASSERT_TRUE(session.wait_for_row(3, prompt + "7")) << session.screen();
    EXPECT_EQ(session.bells(), 1);
  }
}

// A printer that cannot be written ends the program at the first echoed
// byte, the typed line at Enter: the report, the closing prompt, status 1.
TEST(PtyControl, PrinterFailureEndsTheProgram) {
  struct Case {
    const char* name;
    Keyboard keyboard;
    std::string printer;  // empty: a directory
    int error;            // what opening or writing it gives
    const char* text;
    // A printer that cannot be opened fails at the first echoed byte; one
    // that fails a write, where the echo is written, before the next entry.
    int report_row;
  };
  const Case cases[] = {
      {"missing directory", Keyboard::legacy, "/nonexistent/quilby-printer", ENOENT, "Device unavailable", 4},
      {"a directory", Keyboard::kitty, "", EISDIR, "Device I/O error", 4},
      {"read-only setting", Keyboard::legacy, "/proc/sys/kernel/ostype", EACCES, "Permission denied", 4},
      {"full device", Keyboard::kitty, "/dev/full", ENOSPC, "Disk full", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(name(c.keyboard)) + ": " + c.name);
    char directory[] = "/tmp/quilby-pty-dir-XXXXXX";
    ASSERT_NE(::mkdtemp(directory), nullptr);
    const std::string printer = c.printer.empty() ? std::string(directory) : c.printer;
    // The case stands for its error only where the system gives it.
    int error = 0;
    if (const int fd = ::open(printer.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644); fd < 0) {
      error = errno;
    } else {
      if (::write(fd, "", 1) < 0) error = errno;
      ::close(fd);
    }
    if (error != c.error) {
      ::rmdir(directory);
      std::printf("skipped: %s gives %s here\n", printer.c_str(), std::strerror(error));
      continue;
    }

    Session session(on(c.keyboard, {"QUILBY_PRINTER=" + printer}));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.press(Stroke::echo_key);
    session.type("2.75\r");
    ASSERT_TRUE(session.wait_for_row(c.report_row + 2, closing_prompt)) << session.screen();
    EXPECT_EQ(session.row(3), prompt + "2.75");
    EXPECT_EQ(session.row(c.report_row),
              std::string(c.text) + " in line 10 of module QUILBY   at address 1A2B:0050");
    EXPECT_EQ(session.row(c.report_row + 1), "");
    expect_exit(session.answer_closing_prompt(), 1);
    expect_given_back(session, std::pair{c.report_row + 3, 1});
    ::rmdir(directory);
  }
}

// A NO87 value is written before the screen is taken over, with a carriage
// return and a line feed; an empty or blank value, a name in lower case or
// with a blank before it, write nothing. On the terminal every byte of it
// shows as its glyph, so that it sends the terminal no escape sequence; in a
// file it is the bytes themselves.
TEST(PtyControl, No87TextComesFirst) {
  struct Case {
    const char* entry;
    std::string text;   // empty: nothing written
    std::string shown;  // on the terminal, when not `text`
  };
  const Case cases[] = {
      {"NO87=  co-processor off", "co-processor off", ""},
      {"NO87=", "", ""},
      {"NO87=   ", "", ""},
      {"no87=x", "", ""},
      {" NO87=x", "", ""},
      // A window title, the alternate screen, the clipboard, a bell.
      {"NO87=\x1b]2;x\x07\x1b[?1049h\x1b]52;c;eA==\x07",
       "\x1b]2;x\x07\x1b[?1049h\x1b]52;c;eA==\x07",
       "\u2190]2;x\u2022\u2190[?1049h\u2190]52;c;eA==\u2022"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    {
      SCOPED_TRACE("terminal");
      Session session(on(Keyboard::legacy, {c.entry}));
      ASSERT_TRUE(waits_at_prompt(session, 3));
      const std::string& output = session.output();
      if (c.text.empty()) {
        EXPECT_TRUE(output.starts_with("\x1b[")) << output.substr(0, 20);
      } else {
        // The terminal's own output processing turns the line feed into CR LF.
        const termios& settings = session.initial_settings();
        const bool crlf = (settings.c_oflag & OPOST) != 0 && (settings.c_oflag & ONLCR) != 0;
        const std::string& shown = c.shown.empty() ? c.text : c.shown;
        EXPECT_TRUE(output.starts_with(shown + "\r" + (crlf ? "\r\n" : "\n")))
            << output.substr(0, 40);
      }
      // Nothing but the glyphs and the program's own sequences, after the
      // line end of the text.
      const std::size_t line_end = c.text.empty() ? 0 : output.find('\n') + 1;
      EXPECT_EQ(foreign_output(std::string_view(output).substr(line_end)),
                std::vector<std::string>{});
      EXPECT_EQ(session.row(1), title);
    }
    {
      SCOPED_TRACE("output in a file");
      ScratchFile file;
      Options options = on(Keyboard::legacy, {c.entry});
      options.output_file = file.path();
      Session session(options);
      ASSERT_TRUE(editor_waits(session));
      session.type("\x03");
      expect_exit(session.wait_for_end(), 0);
      const std::string expected = (c.text.empty() ? "" : c.text + "\r\n") + title + "\r\n";
      EXPECT_TRUE(file.contents().starts_with(expected)) << file.contents();
    }
  }
}

// Standard output in a file and the keyboard on the terminal: the typed line
// is echoed on the screen while it is edited, goes to the file at Enter with
// the new line after it, and a second new line on the screen ends the row of
// the echo. A break then writes "*Break*" last, with no closing prompt.
TEST(PtyControl, OutputInAFileWithTheKeyboardOnTheTerminal) {
  for (const Keyboard keyboard : {Keyboard::legacy, Keyboard::kitty}) {
    SCOPED_TRACE(name(keyboard));
    ScratchFile file;
    Options options = on(keyboard);
    options.output_file = file.path();
    Session session(options);
    ASSERT_TRUE(editor_waits(session)) << session.screen();
    EXPECT_EQ(session.cursor_row(), 1);
    EXPECT_EQ(session.cursor_column(), 1);
    session.type("2.75");
    ASSERT_TRUE(cursor_waits_at(session, 1, 5)) << session.screen();
    EXPECT_EQ(session.row(1), "2.75");
    EXPECT_EQ(file.contents(),
              title + "\r\n\r\n" + prompt) << "the echo stays on the screen";
    session.type("\r");
    ASSERT_TRUE(cursor_waits_at(session, 2, 1)) << session.screen();
    session.type("1.5");
    ASSERT_TRUE(cursor_waits_at(session, 2, 4)) << session.screen();
    session.type("\x03");
    expect_exit(session.wait_for_end(), 0);

    EXPECT_EQ(file.contents(), title + "\r\n\r\n" + prompt + "2.75\r\n\r\n" +
                                   result_row(" 2 HOURS,   45 MINUTES,   0 SECONDS") + "\r\n\r\n" +
                                   prompt + "*Break*");
    EXPECT_EQ(session.row(1), "2.75");
    EXPECT_EQ(session.row(2), "1.5");
    for (int row = 3; row <= 25; ++row) EXPECT_EQ(session.row(row), "") << "row " << row;
    expect_given_back(session, std::pair{2, 4});
  }
}

// The closing prompt waits for an ordinary key: the break key, SIGINT, the
// pause key and modifier keys alone do not answer it.
TEST(PtyControl, ClosingPromptWaitsForAnOrdinaryKey) {
  for (const Keyboard keyboard : {Keyboard::legacy, Keyboard::kitty}) {
    SCOPED_TRACE(name(keyboard));
    Session session(on(keyboard));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.type("\x03");
    ASSERT_TRUE(session.wait_for_row(4, closing_prompt)) << session.screen();
    ASSERT_TRUE(waits_for_a_key(session));
    for (const Stroke key : {Stroke::break_key, Stroke::pause_key, Stroke::pause_alone,
                             Stroke::ctrl_alt_break, Stroke::shift_alone, Stroke::ctrl_alone}) {
      EXPECT_TRUE(session.rests_after(pressing(session, key))) << session.threads();
    }
    EXPECT_TRUE(session.rests_after([&] { session.signal(SIGINT); })) << session.threads();
    EXPECT_EQ(session.row(4), closing_prompt);
    EXPECT_EQ(session.row(5), "");
    expect_exit(session.answer_closing_prompt(), 0);
    expect_given_back(session, std::pair{5, 1});
  }
}

// With the output in a file, print output is not echoed to the printer, but
// the line written at Enter is, without the new line after it.
TEST(PtyControl, EchoWithTheOutputInAFile) {
  for (const Keyboard keyboard : {Keyboard::legacy, Keyboard::kitty}) {
    SCOPED_TRACE(name(keyboard));
    ScratchFile printer;
    ScratchFile file;
    Options options = on(keyboard, {"QUILBY_PRINTER=" + printer.path()});
    options.output_file = file.path();
    Session session(options);
    ASSERT_TRUE(editor_waits(session)) << session.screen();
    session.press(Stroke::echo_key);
    session.type("2.75\r");
    ASSERT_TRUE(cursor_waits_at(session, 2, 1)) << session.screen();
    session.type("1.5\r");
    ASSERT_TRUE(cursor_waits_at(session, 3, 1)) << session.screen();
    EXPECT_EQ(printer.contents(), "2.751.5");
    // The line editor rings for the echo key; with the output in a file the
    // bell is the byte 7 there.
    EXPECT_EQ(session.bells(), 0);
    EXPECT_EQ(file.contents(), title + "\r\n\r\n" + prompt + "\a2.75\r\n\r\n" +
                                   result_row(" 2 HOURS,   45 MINUTES,   0 SECONDS") + "\r\n\r\n" +
                                   prompt + "1.5\r\n\r\n" +
                                   result_row(" 1 HOURS,   30 MINUTES,   0 SECONDS") + "\r\n\r\n" +
                                   prompt);
  }
}

// The typed lines come from a pipe that has nothing more for now, and the
// program waits for it: the break still ends it at once, "*Break*" last with
// no closing prompt, whether it comes as the signal or as the break key.
TEST(PtyControl, BreakWhileThePipedInputWaits) {
  struct Case {
    const char* name;
    std::function<void(Session&)> break_it;
  };
  const Case cases[] = {
      {"SIGINT", [](Session& s) { s.signal(SIGINT); }},
      {"break key", [](Session& s) { s.press(Stroke::break_key); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldFifo input;
    ASSERT_TRUE(input.ready());
    Options options = on(Keyboard::kitty);
    options.input_file = input.path();
    Session session(options);
    ASSERT_TRUE(session.wait_for_row(3, prompt_shown)) << session.screen();
    EXPECT_TRUE(waits_for_a_key(session)) << session.screen();
    c.break_it(session);
    const auto end = session.wait_for_end();
    ASSERT_TRUE(end.has_value()) << "the break did not end the program\n" << session.screen();
    expect_exit(end, 0);
    expect_given_back(session, std::nullopt);
    EXPECT_EQ(session.row(3), prompt + "*Break*");
    EXPECT_EQ(session.row(4), "");
  }
}

// The ways out not met above each give the terminal back: a signal while
// paused or while the closing prompt waits, the end of the typed lines from
// a file, and an output that fails.
TEST(PtyControl, OtherWaysOutGiveTheTerminalBack) {
  struct Case {
    const char* name;
    std::string input;   // the typed lines from a file, when not empty
    std::string output;  // where the output goes, when not the terminal
    std::function<void(Session&)> end_it;
    int status;
    std::optional<std::pair<int, int>> cursor;
  };
  const Case cases[] = {
      {"SIGTERM while paused", "", "",
       [](Session& s) {
         s.type("2.75");
         ASSERT_TRUE(s.wait_for_row(3, prompt + "2.75"));
         ASSERT_TRUE(pauses(s, Stroke::pause_alone)) << s.screen();
         s.signal(SIGTERM);
       },
       143, std::pair{3, 29}},
      {"SIGHUP at the closing prompt", "", "",
       [](Session& s) {
         s.type("\x03");
         ASSERT_TRUE(s.wait_for_row(4, closing_prompt)) << s.screen();
         s.signal(SIGHUP);
       },
       129, std::nullopt},
      {"end of the typed lines", "2.75\r", "",
       [](Session& s) {
         EXPECT_TRUE(s.wait_for_row(8, "Input past end of file in line 10 of module QUILBY   at address 1A2B:0050"))
             << s.screen();
       },
       0, std::pair{9, 1}},
      // The first write of the output fails, and so does the report.
      {"output to a full device", "", "/dev/full", [](Session&) {}, 1, std::nullopt},
  };
  for (const Keyboard keyboard : {Keyboard::legacy, Keyboard::kitty}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name(keyboard)) + ": " + c.name);
      std::optional<ScratchFile> input;
      Options options = on(keyboard);
      if (!c.input.empty()) {
        input.emplace(c.input);
        options.input_file = input->path();
      }
      options.output_file = c.output;
      Session session(options);
      if (c.input.empty() && c.output.empty()) {
        ASSERT_TRUE(waits_at_prompt(session, 3));
      }
      c.end_it(session);
      if (testing::Test::HasFatalFailure()) return;
      expect_exit(session.wait_for_end(), c.status);
      expect_given_back(session, c.cursor);
    }
  }
}

}  // namespace

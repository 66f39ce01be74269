// The program on a real terminal: what the screen shows.
#include <gtest/gtest.h>
#include <vterm.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "pty/pty_harness.h"
#include "pty/program_screen.h"

namespace {

using quilby::pty::foreign_output;
using quilby::pty::HeldFifo;
using quilby::pty::Keyboard;
using quilby::pty::name;
using quilby::pty::on;
using quilby::pty::Options;
using quilby::pty::prompt;
using quilby::pty::prompt_shown;
using quilby::pty::result_row;
using quilby::pty::Session;
using quilby::pty::title;
using quilby::pty::waits_at_prompt;

TEST(PtyScreen, StartUpScreen) {
  for (const Keyboard keyboard : {Keyboard::legacy, Keyboard::kitty}) {
    SCOPED_TRACE(name(keyboard));
    Session session(on(keyboard));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    EXPECT_EQ(session.row(1), title);
    EXPECT_EQ(session.row(2), "");
    for (int row = 4; row <= 25; ++row) EXPECT_EQ(session.row(row), "") << row;
    // Overwrite mode: the underline cursor.
    EXPECT_EQ(session.cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
    // Light grey on black, blanks included.
    EXPECT_EQ(session.colours(1, 1), std::make_pair(7, 0));
    EXPECT_EQ(session.colours(25, 80), std::make_pair(7, 0));
  }
}

// The protocol is pushed only when its answer comes before the device
// attributes; a terminal that answers nothing still gets the program.
TEST(PtyScreen, KeyboardProtocolOnlyWhenAnsweredFirst) {
  struct Case {
    const char* name;
    Keyboard keyboard;
    std::size_t pushes;
  };
  const Case cases[] = {
      {"kitty", Keyboard::kitty, 1},
      {"legacy", Keyboard::legacy, 0},
      {"kitty answer after the attributes", Keyboard::late_kitty, 0},
      {"no answer", Keyboard::silent, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session(on(c.keyboard));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    EXPECT_EQ(session.count("\x1b[?u\x1b]12;?\a\x1b[c"), 1u) << "asked once";
    EXPECT_EQ(session.count("\x1b[>27u"), c.pushes);
    session.type("2.75\r");
    ASSERT_TRUE(waits_at_prompt(session, 7));
  }
}

TEST(PtyScreen, FirstPass) {
  for (const Keyboard keyboard : {Keyboard::legacy, Keyboard::kitty}) {
    SCOPED_TRACE(name(keyboard));
    Session session(on(keyboard));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.type("2.75");
    ASSERT_TRUE(session.wait_for_row(3, prompt + "2.75")) << session.screen();
    EXPECT_EQ(session.cursor_column(), 29);
    session.type("\r");
    ASSERT_TRUE(waits_at_prompt(session, 7));
    EXPECT_EQ(session.row(3), prompt + "2.75");
    EXPECT_EQ(session.row(4), "");
    EXPECT_EQ(session.row(5), result_row(" 2 HOURS,   45 MINUTES,   0 SECONDS"));
    EXPECT_EQ(session.row(6), "");
    EXPECT_TRUE(foreign_output(session.output()).empty());
  }
}

// Eight passes scroll the window: rows 1 to 24 show the last 24 lines, as
// written, and row 25 stays blank.
TEST(PtyScreen, WindowScrolls) {
  Session session;
  ASSERT_TRUE(waits_at_prompt(session, 3));
  std::vector<std::string> lines = {title, ""};
  for (int pass = 1; pass <= 8; ++pass) {
    const std::string hours = std::to_string(pass);
    session.type(hours + "\r");
    lines.push_back(prompt + hours);
    lines.push_back("");
    lines.push_back(result_row(" " + hours + " HOURS,   0 MINUTES,   0 SECONDS"));
    lines.push_back("");
    const int prompt_row = std::min(3 + 4 * pass, 24);
    ASSERT_TRUE(session.wait_until([&] {
      return session.row(prompt_row - 4) == prompt + hours && session.cursor_row() == prompt_row &&
             session.cursor_visible();
    })) << "pass " << pass << "\n" << session.screen();
  }
  lines.push_back(prompt_shown);
  const std::size_t first = lines.size() - 24;
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(session.row(row), lines[first + static_cast<std::size_t>(row) - 1]) << "row " << row;
  }
  EXPECT_EQ(session.row(25), "");
  EXPECT_GT(session.count("\x1b[1;24r"), 0u) << "the terminal scrolled what it showed";
  EXPECT_TRUE(foreign_output(session.output()).empty());
}

// Control bytes in the line are drawn as their glyphs, and typed escape
// sequences never reach the terminal.
TEST(PtyScreen, TypedControlBytesAndEscapesAreGlyphsOnly) {
  for (const Keyboard keyboard : {Keyboard::legacy, Keyboard::kitty}) {
    SCOPED_TRACE(name(keyboard));
    Session session(on(keyboard));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.type("\x01\x1a");  // Ctrl+A and Ctrl+Z insert the bytes 1 and 26
    ASSERT_TRUE(session.wait_for_row(3, prompt + "\u263A\u2192")) << session.screen();
    // A sequence that would clear the screen if it were passed on is not a
    // key; the next key still arrives.
    session.send("\x1b[2J");
    session.type("7");
    ASSERT_TRUE(session.wait_for_row(3, prompt + "\u263A\u21927")) << session.screen();
    EXPECT_EQ(session.row(1), title);
    // ESC before a key is Alt with it: Alt+X sounds the bell and draws nothing.
    session.send("\x1bx");
    ASSERT_TRUE(session.wait_until([&] { return session.bells() == 1; }));
    EXPECT_EQ(session.row(3), prompt + "\u263A\u21927");
    // Esc alone erases the line.
    session.type("\x1b");
    ASSERT_TRUE(waits_at_prompt(session, 3));
    const auto foreign = foreign_output(session.output());
    EXPECT_TRUE(foreign.empty()) << foreign.front();
    EXPECT_EQ(session.count("\x1b[2J"), 1u) << "only the first frame clears";
  }
}

TEST(PtyScreen, BellForAKeyWithoutUse) {
  Session session;
  ASSERT_TRUE(waits_at_prompt(session, 3));
  session.send("\x1b[A");  // Up
  ASSERT_TRUE(session.wait_until([&] { return session.bells() == 1; }));
  EXPECT_EQ(session.row(3), prompt_shown);
}

TEST(PtyScreen, ResizeRepaintsWhatFits) {
  Session session;
  ASSERT_TRUE(waits_at_prompt(session, 3));
  session.type("1.5");
  ASSERT_TRUE(session.wait_for_row(3, prompt + "1.5"));

  session.resize(10, 40);
  ASSERT_TRUE(session.wait_for_output("\x1b[2J", 2)) << "a repaint after the resize";
  ASSERT_TRUE(session.wait_until([&] { return session.cursor_visible(); }));
  EXPECT_EQ(session.row(1), title.substr(0, 40));
  EXPECT_EQ(session.row(3), prompt + "1.5");
  EXPECT_EQ(session.cursor_row(), 3);
  EXPECT_EQ(session.cursor_column(), 28);

  session.resize(25, 80);
  ASSERT_TRUE(session.wait_for_output("\x1b[2J", 3));
  ASSERT_TRUE(session.wait_until([&] { return session.row(1) == title; })) << session.screen();
  session.type("\r");
  ASSERT_TRUE(waits_at_prompt(session, 7));
  EXPECT_EQ(session.row(5), result_row(" 1 HOURS,   30 MINUTES,   0 SECONDS"));
}

TEST(PtyScreen, SmallerTerminalShowsTheTopLeft) {
  Options options;
  options.rows = 12;
  options.columns = 30;
  Session session(options);
  ASSERT_TRUE(session.wait_until([&] {
    return session.row(3) == "Enter hours as decimal:" && session.cursor_visible();
  })) << session.screen();
  EXPECT_EQ(session.row(1), title.substr(0, 30));
  EXPECT_EQ(session.cursor_row(), 3);
  EXPECT_EQ(session.cursor_column(), 25);
}

// Fewer than 25 rows: from the sixth pass on the prompt stands on row 24,
// below what the terminal shows from the top; the view follows the cursor's
// row, and its column as the typed line runs past the right edge. Grown
// again, the terminal shows the whole grid.
TEST(PtyScreen, SmallerTerminalFollowsTheCursor) {
  Options options;
  options.rows = 10;
  options.columns = 40;
  Session session(options);
  ASSERT_TRUE(waits_at_prompt(session, 3));
  session.type("1\r2\r3\r4\r5\r6\r");
  const auto waits_at = [&](int row, int column) {
    return session.cursor_visible() && session.cursor_row() == row &&
           session.cursor_column() == column;
  };
  ASSERT_TRUE(session.wait_until([&] { return session.row(6) == prompt + "6" && waits_at(10, 25); }))
      << session.screen();
  EXPECT_EQ(session.row(8), std::string(1, ' ') + result_row(" 6 HOURS,").substr(1));
  EXPECT_EQ(session.row(10), prompt_shown);

  const std::string digits = "12345678901234567890";
  session.type(digits);
  // The cursor stands in the last column from the 16th digit on; the view
  // moves with each digit after it.
  ASSERT_TRUE(session.wait_until(
      [&] { return session.row(10) == prompt.substr(5) + digits && waits_at(10, 40); }))
      << session.screen();
  EXPECT_EQ(session.row(8), result_row(" 6 HOURS,   0 MINUTES,   0 SECONDS").substr(5, 40))
      << "the view moved as a whole";

  session.resize(25, 80);
  ASSERT_TRUE(session.wait_until([&] { return session.row(24) == prompt + digits && waits_at(24, 45); }))
      << session.screen();
  EXPECT_EQ(session.row(22), result_row(" 6 HOURS,   0 MINUTES,   0 SECONDS"));
  EXPECT_TRUE(foreign_output(session.output()).empty());
}

// A storm of SIGWINCH while a batch runs to the terminal: the repaints they
// ask for come at most once per frame time (20 ms), not once per signal, and
// the screen still ends up right. The entries come through a FIFO that the
// test closes once the storm is over, so that the batch outlasts it.
TEST(PtyScreen, AResizeStormRepaintsOncePerFrame) {
  HeldFifo input;
  ASSERT_TRUE(input.ready());
  Options options;
  options.input_file = input.path();
  Session session(options);
  std::string entries;
  for (int i = 1; i <= 20; ++i) entries += std::to_string(i % 10) + "\r";
  ASSERT_EQ(input.write_some(entries), entries.size());
  ASSERT_TRUE(session.wait_until([&] { return session.count("\x1b[2J") > 0; }));
  const std::size_t painted = session.count("\x1b[2J");

  constexpr int storm_signals = 1000;
  const auto start = std::chrono::steady_clock::now();
  std::atomic<int> signals{0};
  std::thread storm([&] {
    while (signals.load() < storm_signals) {
      if (::kill(session.pid(), SIGWINCH) != 0) break;
      ++signals;
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });
  // The batch goes on through the storm: entries as the FIFO takes them.
  std::size_t fed = 0;
  const bool stormed = session.wait_until(
      [&] {
        const std::string_view more = std::string_view(entries).substr(fed % entries.size());
        fed += input.write_some(more);
        return signals.load() >= storm_signals;
      },
      std::chrono::seconds(120));
  storm.join();
  input.close();
  const auto end = session.wait_for_end(std::chrono::seconds(120));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(stormed) << signals.load() << " signals";
  ASSERT_TRUE(end.has_value()) << session.screen();
  EXPECT_EQ(end->value, 0);
  EXPECT_GT(fed, 0u) << "the batch ran through the storm";

  const auto frames = elapsed / std::chrono::milliseconds(20);
  const std::size_t repaints = session.count("\x1b[2J") - painted;
  EXPECT_LE(repaints, static_cast<std::size_t>(frames) + 2)
      << repaints << " repaints: "
      << signals.load() << " signals in " << frames << " frame times";
  EXPECT_EQ(session.row(23), "Input past end of file in line 10 of module QUILBY   at address 1A2B:0050")
      << session.screen();
  EXPECT_TRUE(foreign_output(session.output()).empty());
}

}  // namespace

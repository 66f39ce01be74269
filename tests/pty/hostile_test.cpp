// The program on a terminal under hostile conditions: signals that end it,
// a terminal that stops taking output, a printer nobody reads, and the cost
// of waiting.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <sys/syscall.h>

#include "pty/program_screen.h"
#include "pty/pty_harness.h"
#include "support/process_state.h"

namespace {

using namespace std::chrono_literals;
using quilby::pty::closing_prompt;
using quilby::pty::JobState;
using quilby::pty::Keyboard;
using quilby::pty::name;
using quilby::pty::on;
using quilby::pty::Options;
using quilby::pty::prompt;
using quilby::pty::ScratchFile;
using quilby::pty::Session;
using quilby::pty::settings_difference;
using quilby::pty::Stroke;
using quilby::pty::waits_at_prompt;

// The terminal modes the program changed are back: settings, keyboard
// protocol, autowrap, the cursor.
void expect_terminal_back(Session& session) {
  EXPECT_EQ(settings_difference(session.initial_settings(), session.settings()), "");
  EXPECT_TRUE(session.wait_until([&] {
    const std::string& output = session.output();
    return output.rfind("\x1b[?7h") != std::string::npos &&
           output.rfind("\x1b[?7h") > output.rfind("\x1b[?7l") &&
           output.rfind("\x1b[?25h") > output.rfind("\x1b[?25l");
  })) << "autowrap or the cursor not given back";
  EXPECT_EQ(session.count("\x1b[<u"), session.count("\x1b[>27u"));
}

// Every signal whose default action ends the process gives the terminal
// back first, and still ends the process as that signal.
TEST(PtyHostile, EndingSignalsGiveTheTerminalBack) {
  struct Case {
    Keyboard keyboard;
    int signal_number;
  };
  const Case cases[] = {
      {Keyboard::kitty, SIGQUIT},   {Keyboard::legacy, SIGUSR1}, {Keyboard::kitty, SIGUSR2},
      {Keyboard::legacy, SIGALRM},  {Keyboard::kitty, SIGVTALRM}, {Keyboard::legacy, SIGPROF},
      {Keyboard::kitty, SIGXCPU},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(name(c.keyboard)) + " signal " + std::to_string(c.signal_number));
    Session session(on(c.keyboard));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.signal(c.signal_number);
    const auto end = session.wait_for_end();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->kind, JobState::Kind::killed);
    EXPECT_EQ(end->value, c.signal_number);
    expect_terminal_back(session);
  }
}

// Many entries from a file, answered on a terminal that stops taking the
// output: the end signals end the program all the same, and give the
// terminal back; the interrupt gives the break, shown once the terminal
// goes on.
TEST(PtyHostile, SignalsWhileTheTerminalStalls) {
  struct Case {
    int signal_number;
    int status;
  };
  // Each screenful differs from the last, so each takes its bytes.
  std::string entries;
  for (int i = 0; i < 50000; ++i) entries += std::to_string(i) + "\r";
  const ScratchFile input(entries);
  for (const Case c : {Case{SIGTERM, 143}, Case{SIGHUP, 129}, Case{SIGINT, 0}}) {
    SCOPED_TRACE(c.signal_number);
    Options options = on(Keyboard::kitty);
    options.input_file = input.path();
    Session session(options);
    ASSERT_TRUE(session.wait_until([&] { return session.output().size() > 10000; }))
        << session.output().size() << "\n" << session.screen();
    session.stall(true);
    // Held once the terminal's buffer is full: the program's thread sleeps
    // in poll for the terminal to take more (its input is a file, which
    // never waits).
    ASSERT_TRUE(session.wait_until([&] { return quilby::testing::sleeps_in_poll(session.pid()); }))
        << "the entries were all answered";
    session.signal(c.signal_number);
    if (c.signal_number != SIGINT) {
      const auto end = session.wait_for_end();
      ASSERT_TRUE(end.has_value()) << "the end signal did not end the program";
      EXPECT_EQ(end->kind, JobState::Kind::exited);
      EXPECT_EQ(end->value, c.status);
      EXPECT_EQ(settings_difference(session.initial_settings(), session.settings()), "");
      session.stall(false);
      continue;
    }
    // The break's text waits for the terminal rather than being dropped: it
    // is on the screen once the terminal goes on. (How much of it the
    // terminal's buffers still took while stalled is the kernel's affair, so
    // whether the program has ended by then is not asked.)
    session.stall(false);
    const auto end = session.wait_for_end();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->kind, JobState::Kind::exited);
    EXPECT_EQ(end->value, 0);
    EXPECT_NE(session.screen().find("*Break*"), std::string::npos) << session.screen();
    expect_terminal_back(session);
  }
}

// A printer that is a FIFO nobody reads is unavailable at once; the open
// does not hang the program.
TEST(PtyHostile, PrinterFifoWithoutReader) {
  char directory[] = "/tmp/quilby-pty-fifo-XXXXXX";
  ASSERT_NE(::mkdtemp(directory), nullptr);
  const std::string fifo = std::string(directory) + "/printer";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    Session session(on(Keyboard::kitty, {"QUILBY_PRINTER=" + fifo}));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.press(Stroke::echo_key);
    session.type("2.75\r");
    EXPECT_TRUE(session.wait_for_row(6, closing_prompt)) << session.screen();
    EXPECT_EQ(session.row(4), "Device unavailable in line 10 of module QUILBY   at address 1A2B:0050");
    const auto end = session.answer_closing_prompt();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->kind, JobState::Kind::exited);
    EXPECT_EQ(end->value, 1);
  }
  ::unlink(fifo.c_str());
  ::rmdir(directory);
}

// Whether a thread sleeps in a poll that no time ends: only a key, an event
// or a signal wakes it. Where /proc shows no system call, whether it sleeps.
bool sleeps_without_limit(pid_t process, pid_t thread) {
  const quilby::testing::ThreadState state = quilby::testing::thread_state(process, thread);
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer's runtime keeps a thread of its own that sleeps for a
  // while and looks again; it is none of the program's.
  if (state.kind == quilby::testing::ThreadState::Kind::asleep &&
      (state.call == SYS_nanosleep || state.call == SYS_clock_nanosleep)) {
    return true;
  }
#endif
  if (!quilby::testing::sleeps_in_poll(process, thread)) return false;
  if (state.call < 0) return true;
#ifdef SYS_poll
  if (state.call == SYS_poll) return static_cast<int>(state.arguments[2]) < 0;
#endif
  return state.arguments[2] == 0;  // ppoll without a time
}

// Waiting for a key costs nothing while nothing happens: at the prompt, at
// the closing prompt and while paused, no thread of the program wakes up.
TEST(PtyHostile, WaitingWakesNothing) {
  if (::access("/proc/self/task", F_OK) != 0) GTEST_SKIP() << "no /proc to count wake-ups";
  struct Case {
    const char* name;
    std::function<void(Session&)> bring_to_wait;
  };
  const Case cases[] = {
      {"prompt", [](Session&) {}},
      {"closing prompt",
       [](Session& s) {
         s.type("\x03");
         ASSERT_TRUE(s.wait_for_row(4, closing_prompt)) << s.screen();
       }},
      {"paused", [](Session& s) { s.press(Stroke::pause_alone); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session(on(Keyboard::kitty));
    ASSERT_TRUE(waits_at_prompt(session, 3));
    c.bring_to_wait(session);
    if (testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(session.wait_for_rest()) << session.screen();
    // Every thread sleeps in a wait that no time ends: none wakes to look
    // (a 10 ms poll would, some hundred times a second).
    for (const pid_t thread : quilby::testing::threads_of(session.pid())) {
      EXPECT_TRUE(sleeps_without_limit(session.pid(), thread))
          << "thread " << thread << " (" << quilby::testing::thread_name(session.pid(), thread)
          << "): " << quilby::testing::proc_line(quilby::testing::task_folder(session.pid(), thread) + "/syscall");
    }
    session.signal(SIGTERM);
    EXPECT_TRUE(session.wait_for_end().has_value());
  }
}

}  // namespace

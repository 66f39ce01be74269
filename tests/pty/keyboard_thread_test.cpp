// The keyboard's thread against hostile conditions: a terminal that stalls
// while it is resized and signalled, wake-ups that never get through, too few
// descriptors or no thread at all, a pause inside a paste, and job control
// as the caller left it.
#include <dirent.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pty/program_screen.h"
#include "pty/pty_harness.h"

namespace {

using namespace std::chrono_literals;
using quilby::pty::closing_prompt;
using quilby::pty::JobState;
using quilby::pty::Keyboard;
using quilby::pty::on;
using quilby::pty::Options;
using quilby::pty::result_hours;
using quilby::pty::prompt;
using quilby::pty::result_row;
using quilby::pty::ScratchFile;
using quilby::pty::Session;
using quilby::pty::settings_difference;
using quilby::pty::Stroke;
using quilby::pty::typed;
using quilby::pty::keystroke;
using quilby::pty::waits_at_prompt;

// The system call that the program's own threads sleep in, from /proc
// (-1: running): its main thread, the program's, and the keyboard's, known
// by its name; a sanitizer's runtime may have threads of its own.
std::vector<long> sleeping_calls(pid_t pid) {
  std::vector<long> calls;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
  DIR* folder = ::opendir(tasks.c_str());
  if (folder == nullptr) return calls;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream name(tasks + entry->d_name + "/comm");
    std::string comm;
    std::getline(name, comm);
    if (entry->d_name != std::to_string(pid) && comm != "quilby keyboard") continue;
    std::ifstream syscall(tasks + entry->d_name + "/syscall");
    std::string first;
    if (syscall >> first) calls.push_back(first == "running" ? -1 : std::stol(first));
  }
  ::closedir(folder);
  return calls;
}

constexpr long call_write = 1;
constexpr long call_poll = 7;
constexpr long call_ppoll = 271;

// Every thread sleeps in a wait for a device or a wake-up, none for a lock.
bool every_thread_waits_in_poll(pid_t pid) {
  const std::vector<long> calls = sleeping_calls(pid);
  if (calls.size() < 2) return false;  // the program's thread and the keyboard's
  for (const long call : calls) {
    if (call != call_poll && call != call_ppoll && call != call_write) return false;
  }
  return true;
}

bool proc_shows_calls() {
#if defined(__linux__) && defined(__x86_64__)
  return ::access("/proc/self/syscall", R_OK) == 0;
#else
  return false;
#endif
}

// Whether the program under test is linked statically (no program
// interpreter), so that it starts with no descriptor free: a dynamically
// linked one needs one to load its libraries.
[[maybe_unused]] bool program_linked_statically() {
  std::ifstream program(QUILBY_BINARY, std::ios::binary);
  Elf64_Ehdr header{};
  if (!program.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    program.seekg(static_cast<std::streamoff>(header.e_phoff + static_cast<std::uint64_t>(i) * header.e_phentsize));
    if (!program.read(reinterpret_cast<char*>(&segment), sizeof segment)) return false;
    if (segment.p_type == PT_INTERP) return false;
  }
  return true;
}

// The fewest descriptors the program under test can run with here: a
// dynamically linked one needs one to load its libraries, and the
// sanitizers' runtime two beside the program's wake-up pipe (it tests
// memory through a pipe of its own).
int fewest_descriptors() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return 7;
#else
  return program_linked_statically() ? 3 : 4;
#endif
}

// Far more entries than a test lets the program answer: each screenful
// differs from the last, so each takes its bytes.
std::string many_entries() {
  std::string entries;
  for (int i = 0; i < 50000; ++i) entries += std::to_string(i) + "\r";
  return entries;
}

void expect_terminal_back(const Session& session) {
  EXPECT_EQ(settings_difference(session.initial_settings(), session.settings()), "");
}

// Entries from a file answered on a terminal that stops taking output, then
// resized, keys typed, and an end signal: it ends the program at once, with
// the terminal's settings restored. The keyboard's thread neither writes nor
// waits for the output: while the terminal stalls, every thread of the
// program waits in poll (or in the write that the terminal holds up), none
// for a lock.
TEST(PtyKeyboardThread, EndSignalsEndTheProgramWhileResizesMeetAStalledTerminal) {
  struct Case {
    int signal_number;
    int status;
  };
  const ScratchFile input(many_entries());
  for (const Case c : {Case{SIGTERM, 143}, Case{SIGHUP, 129}}) {
    SCOPED_TRACE(c.signal_number);
    Options options = on(Keyboard::kitty);
    options.input_file = input.path();
    Session session(options);
    ASSERT_TRUE(session.wait_until([&] { return session.output().size() > 10000; }));
    session.stall(true);
    for (const auto& [rows, columns] : {std::pair{30, 100}, std::pair{25, 80}, std::pair{40, 120}}) {
      session.resize(rows, columns);
    }
    session.type(std::string(100, 'x'));
    if (proc_shows_calls()) {
      EXPECT_TRUE(session.wait_until([&] { return every_thread_waits_in_poll(session.pid()); }))
          << "a thread of the program waits for something else";
    }
    session.signal(c.signal_number);
    const auto end = session.wait_for_end();
    ASSERT_TRUE(end.has_value()) << "the end signal did not end the program";
    EXPECT_EQ(end->kind, JobState::Kind::exited);
    EXPECT_EQ(end->value, c.status);
    expect_terminal_back(session);
    session.stall(false);
  }
}

// Many entries from a file answered on a terminal that stalls, and resized
// meanwhile: the pause key pressed during the stall holds the program, which
// goes on at the next key once the terminal takes output again.
TEST(PtyKeyboardThread, APauseKeyDuringAStallPauses) {
  const ScratchFile input(many_entries());
  Options options = on(Keyboard::kitty);
  options.input_file = input.path();
  Session session(options);
  ASSERT_TRUE(session.wait_until([&] { return session.output().size() > 10000; }));
  session.stall(true);
  session.resize(30, 100);
  session.resize(25, 80);
  session.press(Stroke::pause_alone);
  if (proc_shows_calls()) {
    EXPECT_TRUE(session.wait_until([&] { return every_thread_waits_in_poll(session.pid()); }))
        << "a thread of the program waits for something else";
  }
  session.stall(false);
  // Paused: the screen stays as it is, with the input far from its end.
  const auto stays = [&] {
    const std::string before = session.screen();
    return !session.wait_until([&] { return session.screen() != before; }, 300ms);
  };
  EXPECT_TRUE(session.wait_until(stays, 10s)) << "the program went on";
  EXPECT_FALSE(session.job().kind == JobState::Kind::exited);
  const std::string held = session.screen();
  session.type("x");
  EXPECT_TRUE(session.wait_until([&] { return session.screen() != held; })) << "not resumed";
  session.signal(SIGTERM);
  const auto end = session.wait_for_end();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->value, 143);
}

// Every write of a wake-up pipe fails as if the pipe were full: the events
// are not in the bytes, so the break key, the closing prompt's key and an
// end signal are each acted on, and the terminal is given back.
TEST(PtyKeyboardThread, WakeUpsThatNeverGetThroughLoseNoEvent) {
  // The program's descriptors after the three standard ones.
  const std::string faults = "write:3:1+:EAGAIN,write:4:1+:EAGAIN,write:5:1+:EAGAIN,"
                             "write:6:1+:EAGAIN,write:7:1+:EAGAIN,write:8:1+:EAGAIN";
  {
    SCOPED_TRACE("break");
    Options options = on(Keyboard::legacy);
    options.faults = faults;
    Session session(options);
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.type("\x03");
    ASSERT_TRUE(session.wait_for_row(4, closing_prompt)) << session.screen();
    const auto end = session.answer_closing_prompt();
    ASSERT_TRUE(end.has_value()) << "the closing prompt's key did not end the program";
    EXPECT_EQ(end->value, 0);
    expect_terminal_back(session);
  }
  {
    SCOPED_TRACE("SIGTERM");
    Options options = on(Keyboard::legacy);
    options.faults = faults;
    Session session(options);
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.signal(SIGTERM);
    const auto end = session.wait_for_end();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->value, 143);
    expect_terminal_back(session);
  }
}

// With only the three standard descriptors, or a few more, and without a
// thread for the keyboard, the keys are read all the same: an entry is
// answered, and Ctrl+C breaks.
TEST(PtyKeyboardThread, KeysAreReadWithFewDescriptorsOrNoThread) {
  struct Case {
    const char* name;
    long descriptors;  // RLIMIT_NOFILE, when positive
    const char* faults;
  };
  const Case cases[] = {
      {"3 descriptors", 3, ""}, {"4 descriptors", 4, ""}, {"5 descriptors", 5, ""},
      {"6 descriptors", 6, ""}, {"no thread", 0, "thread:0:1+:EAGAIN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.descriptors > 0 && c.descriptors < fewest_descriptors()) continue;
    Options options = on(Keyboard::legacy);
    if (c.descriptors > 0) options.limits.emplace_back(RLIMIT_NOFILE, c.descriptors);
    options.faults = c.faults;
    Session session(options);
    ASSERT_TRUE(waits_at_prompt(session, 3));
    session.type("2.75\r");
    ASSERT_TRUE(waits_at_prompt(session, 7));
    EXPECT_EQ(session.row(5), result_row(" 2 HOURS,   45 MINUTES,   0 SECONDS"));
    session.type("\x03");
    ASSERT_TRUE(session.wait_for_row(8, closing_prompt)) << session.screen();
    const auto end = session.answer_closing_prompt();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->value, 0);
    expect_terminal_back(session);
  }
}

// The pause key inside a paste: the pause swallows the one key that resumes
// it, and the rest of the paste arrives in order. One key lost changes one
// entry, or runs two together; nothing more is lost.
TEST(PtyKeyboardThread, APauseInsideAPasteSwallowsOneKey) {
  constexpr int entries = 3000;
  std::string paste;
  for (int hours = 1; hours <= entries; ++hours) {
    paste += typed(Keyboard::kitty, std::to_string(hours) + "\r");
    if (hours == 40) paste += keystroke(Keyboard::kitty, Stroke::pause_alone);
  }
  ScratchFile file;
  Options options = on(Keyboard::kitty);
  options.output_file = file.path();
  Session session(options);
  ASSERT_TRUE(session.wait_until([&] { return session.output().ends_with("\x1b[?25h"); }));
  session.send(paste);
  const auto last_answer = std::string(28, ' ') + std::to_string(entries) + " HOURS,";
  ASSERT_TRUE(session.wait_until(
      [&] { return file.contents().find(last_answer) != std::string::npos; }, 60s))
      << result_hours(file.contents()).size() << " answers";
  session.press(Stroke::break_key);
  const auto end = session.wait_for_end();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->value, 0);

  const std::vector<int> hours = result_hours(file.contents());
  std::vector<bool> answered(entries + 1, false);
  int others = 0;
  for (const int h : hours) {
    if (h >= 1 && h <= entries && !answered[static_cast<std::size_t>(h)]) {
      answered[static_cast<std::size_t>(h)] = true;
    } else {
      ++others;
    }
  }
  int missing = 0;
  for (int h = 1; h <= entries; ++h) missing += answered[static_cast<std::size_t>(h)] ? 0 : 1;
  EXPECT_LE(missing, 2) << hours.size() << " answers";
  EXPECT_LE(others, 1);
  EXPECT_GE(hours.size(), static_cast<std::size_t>(entries - 1));
}

// A stop signal that the caller set to be ignored (no job control) stays
// ignored: the program is not stopped and answers the next entry.
TEST(PtyKeyboardThread, AnIgnoredStopSignalStaysIgnored) {
  Options options = on(Keyboard::legacy);
  options.ignored_signals = {SIGTSTP};
  Session session(options);
  ASSERT_TRUE(waits_at_prompt(session, 3));
  session.signal(SIGTSTP);
  session.type("2.75\r");
  ASSERT_TRUE(waits_at_prompt(session, 7)) << "stopped";
  EXPECT_EQ(session.row(5), result_row(" 2 HOURS,   45 MINUTES,   0 SECONDS"));
  EXPECT_EQ(session.job().kind, JobState::Kind::running);
  session.signal(SIGTERM);
  ASSERT_TRUE(session.wait_for_end().has_value());
}

// Stopped, then continued in the background (`bg`): the terminal is the
// shell's, and the program draws nothing there, also on a resize; taken
// back into the foreground (`fg`) it takes the terminal again, once.
TEST(PtyKeyboardThread, InTheBackgroundNothingIsDrawn) {
  Session session(on(Keyboard::legacy));
  ASSERT_TRUE(waits_at_prompt(session, 3));
  session.type("1.5");
  ASSERT_TRUE(session.wait_for_row(3, prompt + "1.5"));
  session.signal(SIGTSTP);
  ASSERT_TRUE(session.wait_for_stop());
  // The release before the stop, all of it.
  ASSERT_TRUE(session.wait_until([&] { return session.output().ends_with("\x1b[?25h"); }));
  const std::size_t stopped_at = session.output().size();
  const std::string take = "\x1b[?25l\x1b[?7l\x1b[?1036s\x1b[?1036h";  // each take of the terminal
  ASSERT_EQ(session.count(take), 1u);

  ASSERT_TRUE(session.to_background());
  session.signal(SIGCONT);
  ASSERT_TRUE(session.wait_until([&] { return session.job().kind == JobState::Kind::running; }));
  session.resize(30, 100);

  ASSERT_TRUE(session.to_foreground());
  session.signal(SIGCONT);
  ASSERT_TRUE(session.wait_for_output(take, 2)) << "not taken back in the foreground";
  // Nothing between the stop's release and the take of `fg`.
  EXPECT_TRUE(session.output().substr(stopped_at).starts_with(take)) << "drawn in the background";
  EXPECT_EQ(session.count(take), 2u);
  session.type("\r");
  ASSERT_TRUE(waits_at_prompt(session, 7));
  EXPECT_EQ(session.row(5), result_row(" 1 HOURS,   30 MINUTES,   0 SECONDS"));
  session.signal(SIGTERM);
  ASSERT_TRUE(session.wait_for_end().has_value());
}

}  // namespace

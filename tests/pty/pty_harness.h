// Runs the real program on a pseudo-terminal and looks at what a terminal
// would show. The program's output goes into libvterm; the harness answers
// the program's queries as the chosen kind of terminal would, types keys in
// that terminal's encoding, and waits for the screen to reach a state.
//
// The program runs under a small job-control shell of the harness's own, so
// that it is a foreground job as under a real shell: a stop signal really
// stops it, and the shell reports each stop, continue and exit.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quilby::pty {

using namespace std::chrono_literals;

// A generous limit for a state that should come at once, also on a loaded
// machine; waiting is by polling, so a passing test takes only as long as
// the program needs.
inline constexpr std::chrono::milliseconds patience = 30s;

// The cursor's colour that the kitty terminal tells when asked.
inline constexpr std::string_view told_cursor_colour = "rgb:1234/5678/9abc";

enum class Keyboard {
  legacy,  // answers only the device attributes query; keys as xterm sends them
  kitty,   // answers the kitty keyboard query too; keys as kitty sends them with flags 27
  // Odd terminals, with the keys of the legacy one:
  silent,      // answers no query at all
  late_kitty,  // answers the kitty query, but after the device attributes
};

// Keys that are not plain text, or that come with modifiers held. Each kind
// of terminal sends them in its own encoding (see keystroke()).
enum class Stroke {
  escape, tab, backspace, insert, del, home, end,
  up, down, left, right, page_up, f1,
  ctrl_left, ctrl_right, alt_x,
  // Modifier and lock keys alone.
  shift_alone, ctrl_alone, caps_lock,
  // The control keys: break (Ctrl+Pause, Ctrl+ScrollLock), pause
  // (Ctrl+NumLock, Pause alone), printer echo (Ctrl+PrintScreen, Ctrl with
  // the keypad '*'), and break and pause with Alt held as well.
  break_key, break_on_scroll_lock, pause_key, pause_alone, echo_key, echo_on_keypad,
  ctrl_alt_break, ctrl_alt_pause,
  // Ctrl held, NumLock then Pause, then everything released: the pause key
  // and the break key close together.
  pause_then_break,
};

struct Options {
  Keyboard keyboard = Keyboard::legacy;
  int rows = 25;
  int columns = 80;
  std::vector<std::string> environment;  // extra NAME=value entries
  // Standard input or output redirected to a file instead of the terminal.
  std::string input_file;
  std::string output_file;
  // The process as its caller may start it: signals set to be ignored (as
  // nohup does), resource limits (RLIMIT_*, soft and hard), and rules for
  // the fault-injection library (the program linked dynamically then runs).
  std::vector<int> ignored_signals;
  std::vector<std::pair<int, long>> limits;
  std::string faults;
};

// What the job-control shell last saw of the program.
struct JobState {
  enum class Kind { running, stopped, exited, killed };
  Kind kind = Kind::running;
  int value = 0;  // the exit status, or the signal that stopped or killed it
};

class Session {
 public:
  explicit Session(Options options = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // ---- the keyboard
  // Bytes exactly as a terminal would send them.
  void send(std::string_view bytes);
  // Text typed key by key in this terminal's encoding: printable ASCII,
  // '\r' for Enter, '\x1b' for Esc, and the bytes 1 to 26 as Ctrl with a
  // letter. Under kitty every key is a press and a release.
  void type(std::string_view text);
  // One key of `Stroke`, all of it in one write.
  void press(Stroke stroke);
  Keyboard keyboard() const { return options_.keyboard; }

  // ---- the screen
  // Pumps the program's output until `condition` holds; false if it does
  // not within `timeout` or the program ended without it.
  bool wait_until(const std::function<bool()>& condition,
                  std::chrono::milliseconds timeout = patience);
  // Waits until `row` reads `text` (trailing blanks ignored).
  bool wait_for_row(int row, std::string_view text);
  // Waits until the output holds `sequence` at least `count` times.
  bool wait_for_output(std::string_view sequence, std::size_t count = 1);

  // A row as UTF-8, without its trailing blanks; rows count from 1.
  std::string row(int row) const;
  std::string screen() const;  // every row, for failure messages
  int cursor_row() const;      // 1-based
  int cursor_column() const;
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_shape() const { return cursor_shape_; }  // VTERM_PROP_CURSORSHAPE_*
  int bells() const { return bells_; }
  // Foreground colour index and background colour index of a cell, -1 for
  // the terminal's default.
  std::pair<int, int> colours(int row, int column) const;

  // Everything the program wrote, and how often a sequence occurs in it.
  const std::string& output() const { return output_; }
  std::size_t count(std::string_view sequence) const;

  // ---- the terminal and the process
  void resize(int rows, int columns);
  // A terminal that stalls takes nothing more from the program until it
  // goes on; the waits meanwhile see only the program's state.
  void stall(bool on) { stalled_ = on; }
  void signal(int signal_number);
  pid_t pid() const { return program_; }
  // The shell gives the terminal's foreground to itself, as before `bg`, or
  // back to the program, as before `fg`; then waits until it has.
  bool to_background();
  bool to_foreground();
  // Waits until the program ends; its state then (exited or killed).
  std::optional<JobState> wait_for_end(std::chrono::milliseconds timeout = patience);
  // Answers the closing prompt with one ordinary key once the prompt waits
  // for it (it discards what comes before its wait). The state at the end,
  // or nothing if it never ends.
  std::optional<JobState> answer_closing_prompt();
  // Waits until the shell reports the program stopped.
  bool wait_for_stop(std::chrono::milliseconds timeout = patience);
  const JobState& job() const { return job_; }

  // ---- what the program's own thread does, from /proc
  // Whether it waits and does nothing else: its thread sleeps in poll, its
  // other threads sleep, it has read every byte typed, and the terminal has
  // taken all it wrote. (Where /proc does not show the system call, whether
  // it sleeps at all.)
  bool program_waits();
  // Waits until the program waits; with `slept` (a count of sleeps_so_far())
  // given, one of its threads must have woken since it was taken. False
  // when the program ends instead.
  bool wait_for_rest(long slept = -1);
  // Waits until the program waits, then does `action` (keys in one send,
  // or a signal) and waits until the program has woken for it and waits
  // again: it has taken the keys or the signal. (Keys in several sends
  // are one rest each: the bytes of a send may still be on their way in
  // the terminal while the program rests after an earlier one.)
  bool rests_after(const std::function<void()>& action);
  // How often the program's threads went to sleep so far, -1 without /proc.
  long sleeps_so_far() const;
  // Each thread of the program and the call it is in, for failure messages.
  std::string threads() const;

  // The terminal's settings before the program started, and now.
  const termios& initial_settings() const { return initial_settings_; }
  termios settings() const;

 private:
  struct Vt;
  void pump(int timeout_ms);
  void answer_queries();
  void read_reports();
  void take(std::string_view bytes);
  void take_the_rest();

  Options options_;
  int master_ = -1;
  int slave_ = -1;  // kept open to read the settings at any time
  int reports_ = -1;
  pid_t shell_ = -1;
  pid_t program_ = -1;
  JobState job_;
  termios initial_settings_{};
  std::string output_;
  std::size_t scanned_ = 0;  // output_ before this holds no unanswered query
  std::unique_ptr<Vt> vt_;
  bool cursor_visible_ = true;
  int cursor_shape_ = 0;
  int bells_ = 0;
  bool stalled_ = false;
};

// The differences between two terminal settings, empty when they are the same.
std::string settings_difference(const termios& expected, const termios& actual);

// Every part of `output` that is not in the program's terminal vocabulary:
// raw control bytes, escape sequences it never sends, and characters that
// are not glyphs of code page 437. Empty for clean output.
std::vector<std::string> foreign_output(std::string_view output);

// What this kind of terminal sends for `text` typed key by key, as
// Session::type() sends it.
std::string typed(Keyboard keyboard, std::string_view text);
// What this kind of terminal sends for one press of `stroke`, with its
// releases under kitty. A legacy terminal has no Pause, NumLock, PrintScreen
// or modifier keys alone; for those it gets the kitty forms without flags,
// as kitty itself sends them to a program that pushed none.
std::string keystroke(Keyboard keyboard, Stroke stroke);

// A file for the program to read or write, removed at the end of the test.
class ScratchFile {
 public:
  explicit ScratchFile(std::string_view contents = {});
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& path() const { return path_; }
  std::string contents() const;

 private:
  std::string path_;
};

// Kitty keyboard protocol reports: CSI code ; mods[:event] [; text] u.
std::string kitty_press(int code, int modifiers = 1, bool with_text = false);
std::string kitty_release(int code, int modifiers = 1);

// The whole hours of every result line (28 blanks, then the whole hours) in
// a redirected output, in order.
std::vector<int> result_hours(const std::string& output);

}  // namespace quilby::pty

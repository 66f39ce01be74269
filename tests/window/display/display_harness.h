// Runs the real quilby-window on a virtual X display (Xvfb) of the test
// process's own, sends it real key events through the X test extension
// (xdotool), and reads back every frame it drew from its frame record
// (QUILBY_WINDOW_DUMP). A screenshot of the display can be compared with
// the glyph table as well.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilby::display {

using namespace std::chrono_literals;

// A generous limit for a state that should come at once, also on a loaded
// machine; waiting is by polling, so a passing test takes only as long as
// the program needs.
inline constexpr std::chrono::milliseconds patience = 30s;

inline const std::string title = "CONVERTS HOURS IN DECIMAL TO HOURS, MINUTES, SECONDS.   TRYMEL";
inline const std::string prompt_shown = "Enter hours as decimal:";
inline const std::string prompt = "Enter hours as decimal: ";  // as the typed entry follows it
inline const std::string closing_prompt = "Hit any key to return to system";

// A row of an answer: the numbers after the blanks before them.
std::string result_row(const std::string& numbers);

// The whole of a file; empty when there is none.
std::string read_file(const std::string& path);

// Whether the tools the tests need are there (Xvfb, xdotool, import).
bool tools_missing(std::string& which);

// One frame of the record, as the window drew it.
struct Frame {
  std::uint64_t number = 0;
  int window_width = 0, window_height = 0;
  int scale = 0, x = 0, y = 0;
  unsigned long window_id = 0;
  int cursor_row = 0, cursor_column = 0;
  std::string cursor_shape;  // hidden, underline, block
  bool cursor_on = false;
  int bells = 0;
  bool tone = false;
  bool flash_on = false;
  std::vector<std::string> text;        // 25 rows of 80 cells, UTF-8
  std::vector<std::string> bytes;       // 25 rows of 160 hex digits
  std::vector<std::string> attributes;  // 25 rows of 160 hex digits

  // A row without its trailing blanks; rows count from 1.
  std::string row(int row_number) const;
  std::uint8_t byte(int row_number, int column) const;
  std::uint8_t attribute(int row_number, int column) const;
  std::string screen() const;  // every row, for failure messages
};

// Every complete frame of a record.
std::vector<Frame> parse_frames(std::string_view record);

struct Options {
  std::vector<std::string> environment;  // extra NAME=value entries
  bool sound = false;  // a (silent) sound device: the bell is a tone, else a flash
};

// How the program ended.
struct Ending {
  bool exited = false;
  int value = 0;  // the exit status, or the signal that killed it
};

class WindowSession {
 public:
  explicit WindowSession(Options options = {});
  ~WindowSession();
  WindowSession(const WindowSession&) = delete;
  WindowSession& operator=(const WindowSession&) = delete;

  // ---- the keyboard: real key events to the focused window
  // xdotool key names, each pressed and released in turn ("ctrl+Pause").
  void key(std::initializer_list<std::string_view> names);
  void type(std::string_view text);  // characters, by xdotool type

  // ---- the frames
  std::vector<Frame> frames() const;
  Frame last() const;  // the last frame drawn (an empty frame before any)
  bool wait_until(const std::function<bool(const Frame&)>& condition,
                  std::chrono::milliseconds timeout = patience);
  bool wait_for_row(int row, std::string_view text);
  // The editor waits for a key at the prompt on `row`, cursor shown.
  bool waits_at_prompt(int row);

  // ---- the window and the process
  void resize(int width, int height);
  void close_window();  // as the window's close button does
  void signal(int signal_number);
  std::optional<Ending> wait_for_end(std::chrono::milliseconds timeout = patience);
  // Answers the closing prompt with one ordinary key once the prompt waits
  // for it (it discards the keys that come before its wait).
  std::optional<Ending> answer_closing_prompt();
  // ---- what the program's own thread does, from /proc (the thread that
  // runs the program, beside the window's event loop)
  // Whether it waits for a key or an event: it sleeps in poll.
  bool program_waits();
  // Waits until the program waits; with `slept` (a count of sleeps_so_far())
  // given, it must have woken since it was taken. False when it ends.
  bool wait_for_rest(long slept = -1);
  // Does `action` (keys, a signal) and waits until the program's thread has
  // woken for it and waits again: it has taken the keys or the signal.
  bool rests_after(const std::function<void()>& action);
  // How often the program's thread went to sleep so far, -1 without /proc.
  long sleeps_so_far();

  // The window's pixels from a screenshot of the display, 0xRRGGBB.
  std::vector<std::uint32_t> screenshot(int& width, int& height) const;

 private:
  void run_tool(const std::vector<std::string>& arguments) const;
  unsigned long window_id() const;
  pid_t program_thread();

  std::string directory_;
  std::string record_;
  pid_t program_ = -1;
  pid_t program_thread_ = 0;
  std::optional<Ending> ending_;
};

}  // namespace quilby::display

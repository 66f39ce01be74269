// An in-memory platform for the unit tests, fuzz targets and benchmarks:
// keys and input bytes are queued by the caller, and everything the program
// writes is kept for inspection. It lives in the test-support library, never
// in the program.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quilby {

// Thrown by the fake's exit_process, so that a test can see the end of the
// program and its status.
struct ProcessExit {
  int status;
};

// Thrown when the program waits for a key that the test never provides.
struct KeyboardStarved : std::runtime_error {
  KeyboardStarved() : std::runtime_error("the program waits for a key the test did not give") {}
};

class FakePlatform final : public Platform {
 public:
  bool input_console = true;
  bool output_console = true;

  std::string input;         // redirected standard input
  std::size_t input_read = 0;
  std::size_t input_chunk = 1;  // the most bytes one read delivers
  bool input_waits = true;      // a pipe's; false: a file's
  // Offsets of the input at which one read is broken into with nothing
  // read, as a signal or a key event breaks into a read that waits; each
  // calls on_interrupted_read first, which may raise events.
  std::deque<std::size_t> input_interruptions;
  std::function<void()> on_interrupted_read;
  std::string output;        // what reached standard output
  std::string printer;       // what reached the printer
  // Once output_limit bytes are written, writes to standard output take no
  // more and fail with output_error; with 0 they are refused without one.
  int output_error = 0;
  std::size_t output_limit = static_cast<std::size_t>(-1);
  // Each write takes at most the first of these bytes and reports being
  // broken into, as a signal does to a write that waits.
  std::deque<std::size_t> output_interruptions;
  int printer_error = 0;
  std::vector<std::string> environment_entries;  // "NAME=value"

  std::vector<std::string> error_lines;  // standard error's lines, without the program's name
  int shows = 0;
  int bells = 0;
  int take_overs = 0;
  int restores = 0;
  std::vector<ScreenGrid> shown;  // the grid at every show, when keep_shown is set
  bool keep_shown = false;

  // Called when the program waits for a key and none is queued; it may queue
  // keys or raise events. Without it, such a wait throws KeyboardStarved.
  std::function<void()> on_idle;

  // A key press (and release) as the keyboard delivers it, through the hook.
  void press(Key key);
  void release(Key key);
  void type(std::string_view text);  // character keys

  bool input_is_console() const override { return input_console; }
  bool output_is_console() const override { return output_console; }
  bool show(const ScreenGrid& grid) override;
  bool bell() override {
    ++bells;
    return true;
  }
  void set_key_hook(KeyHook* hook) override { hook_ = hook; }
  std::optional<Key> next_key() override;
  void wait_for_key(int milliseconds) override;
  void discard_keys() override { keys_.clear(); }
  ReadResult read_input(std::uint8_t* buffer, std::size_t capacity) override;
  bool input_may_wait() const override { return input_waits; }
  WriteResult write_output(const std::uint8_t* bytes, std::size_t count) override;
  WriteResult write_printer(const std::uint8_t* bytes, std::size_t count) override;
  std::optional<std::string_view> environment(std::string_view name_and_equals) const override;
  void write_error_line(std::string_view text) override { error_lines.emplace_back(text); }
  void take_over_console() override { ++take_overs; }
  void restore_console() override { ++restores; }
  [[noreturn]] void exit_process(int status) override { throw ProcessExit{status}; }

  std::size_t keys_waiting() const { return keys_.size(); }

 private:
  void deliver(KeyEvent event);

  KeyHook* hook_ = nullptr;
  std::deque<Key> keys_;
  int idle_rounds_ = 0;
};

}  // namespace quilby

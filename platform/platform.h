// The one narrow interface between the program and the machine it runs on:
// the screen, the bell, the keyboard with its hook, the standard streams,
// the printer, the environment and the end of the process. The POSIX
// implementation drives a terminal; the fake of the test-support library
// (tests/support) keeps everything in memory for the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/key.h"
#include "platform/screen_grid.h"

namespace quilby {

// Sees every key press and release before normal keyboard input; runs on
// the thread that reads the keyboard: the keyboard's own, or the program's
// while it waits for a key. Returns true when the key is swallowed. The
// signals that stand for control keys and the platform's events reach it
// too, from a signal handler: every call but on_key must be
// async-signal-safe.
class KeyHook {
 public:
  virtual bool on_key(const KeyEvent& event) = 0;
  virtual void on_break_signal() = 0;               // the interrupt key
  virtual void on_end_signal(int signal_number) = 0;  // hang-up or termination
  // The platform has events for the program's thread to serve
  // (Platform::serve_platform_events): a resize, a stop, a return.
  virtual void on_platform_event() = 0;
  // The keyboard is gone (the terminal hung up, a read of it failed): the
  // program ends as on a failed device.
  virtual void on_keyboard_failure() = 0;
  // While true (the program is paused), every key that would reach the
  // keyboard buffer is swallowed: the keyboard reads on past a full buffer,
  // so that the key that resumes is seen.
  virtual bool swallows_every_key() const { return false; }

 protected:
  ~KeyHook() = default;
};

// Outcome of a write to an output device: the bytes taken, and the errno of
// the failure that stopped it (0 when every byte was written, or when the
// device took no more without a failure: fewer bytes, not interrupted, is a
// refused write). Interrupted:
// a signal or a key event broke into the wait for a device that took no
// more; the caller acts on it and writes the rest again.
struct WriteResult {
  std::size_t written = 0;
  int error = 0;
  bool interrupted = false;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // The standard streams, tested once at start: is each the console?
  virtual bool input_is_console() const = 0;
  virtual bool output_is_console() const = 0;

  // Screen. `show` brings the display up to date with the grid; it is called
  // before every wait for a key, at the end, and at least once per screenful
  // of new lines. Without a screen device it does nothing. Both return false
  // when a signal or a key event broke into the wait for a terminal that
  // takes no more: the bytes not yet sent go first at the next show.
  virtual bool show(const ScreenGrid& grid) = 0;
  virtual bool bell() = 0;

  // Keyboard: the keys the hook passed on, in order.
  virtual void set_key_hook(KeyHook* hook) = 0;
  virtual std::optional<Key> next_key() = 0;
  // Blocks until a key may be waiting, a control event may have arrived, or
  // about `milliseconds` have passed; a negative `milliseconds` waits with no
  // limit.
  virtual void wait_for_key(int milliseconds) = 0;
  // Blocks until a control event or a signal may have arrived, whether keys
  // wait or not: the program's wait while paused.
  virtual void wait_for_control_event() { wait_for_key(-1); }
  virtual void discard_keys() = 0;

  // Serves the events that the platform raised through the key hook's
  // on_platform_event, on the program's thread: on a terminal, resizes,
  // stops and returns. The run-time calls it whenever it serves events.
  virtual void serve_platform_events() {}

  // Redirected standard input: reads what is there, up to `capacity`
  // bytes, waiting for at least one. No bytes, no error and not interrupted
  // is the end of the input; interrupted means a signal or a key event broke
  // into the wait, or came while the bytes were read; error is the errno of
  // a failed read.
  struct ReadResult {
    std::size_t count = 0;
    bool interrupted = false;
    int error = 0;
  };
  virtual ReadResult read_input(std::uint8_t* buffer, std::size_t capacity) = 0;
  // Whether a read of the redirected standard input may keep the program
  // waiting: a pipe or a terminal may, a file never does. A platform that
  // cannot tell says it may.
  virtual bool input_may_wait() const { return true; }

  // Standard output as a byte stream, and the printer device. Both write
  // all they can and report the failure that stopped them.
  virtual WriteResult write_output(const std::uint8_t* bytes, std::size_t count) = 0;
  virtual WriteResult write_printer(const std::uint8_t* bytes, std::size_t count) = 0;

  // The value of the environment entry that begins with `name_and_equals`
  // exactly, at the start of an entry.
  virtual std::optional<std::string_view> environment(std::string_view name_and_equals) const = 0;

  // The console is taken over for the run and given back at its end.
  virtual void take_over_console() = 0;
  virtual void restore_console() = 0;

  // One line on standard error, once the console is given back: the
  // program's name, `text`, a line end; the last word of a program whose
  // output device failed even for its report. What the stream does not take
  // at once is lost. A platform without standard error writes nothing.
  virtual void write_error_line(std::string_view /*text*/) {}

  [[noreturn]] virtual void exit_process(int status) = 0;

  // Ends the process: exit_process never comes back.
  [[noreturn]] void end_process(int status) {
    exit_process(status);
    std::abort();
  }
};

}  // namespace quilby

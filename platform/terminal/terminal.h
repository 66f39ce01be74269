// The console on a Unix terminal: raw mode, the keyboard with its thread and
// its key ring, the kitty keyboard protocol, and a renderer that keeps what
// the terminal shows and sends only the changes. The terminal itself, as a
// resource, is terminal.cpp; its keyboard is keyboard_reader.h, its stops,
// returns and resizes job_control.h, the bytes it is sent terminal_modes.h
// and platform/terminal_sequences.h.
#pragma once

#include <memory>
#include <optional>

#include "platform/key.h"
#include "platform/platform.h"
#include "platform/screen_grid.h"

namespace quilby {

class Terminal {
 public:
  // The terminal the program draws on and reads keys from: standard output
  // when it is a terminal, else the controlling terminal when standard input
  // is one. Null when there is no terminal.
  static std::unique_ptr<Terminal> open(bool input_is_terminal, bool output_is_terminal);

  virtual ~Terminal() = default;

  // Raw mode, keyboard protocol, cursor hidden, autowrap off, the keyboard's
  // thread started. restore() gives everything back; it may be called more than
  // once and from every way out of the process.
  virtual void take_over() = 0;
  virtual void restore() = 0;

  // False when a wake-up broke into the wait for a terminal that takes no
  // more; what was not sent goes first at the next show.
  virtual bool show(const ScreenGrid& grid) = 0;
  virtual bool bell() = 0;

  virtual void set_key_hook(KeyHook* hook) = 0;
  virtual std::optional<Key> next_key() = 0;
  // Negative `milliseconds`: no limit.
  virtual void wait_for_key(int milliseconds) = 0;
  // Also while keys wait: until the next key event or signal.
  virtual void wait_for_control_event() = 0;
  virtual void discard_keys() = 0;
  // The program's thread serves the terminal's stops, returns and resizes.
  virtual void serve_platform_events() = 0;
};

}  // namespace quilby

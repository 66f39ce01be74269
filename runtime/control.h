// The control keys and their events. The key hook runs on the keyboard's
// thread, or on the program's while it waits reading the keys (and the
// break signal in a signal handler): it only sets one-byte flags and reads
// `paused`. The program's thread reads the summary flag
// `event_pending` with a relaxed load and, only when it is set, takes it
// with an atomic exchange and serves the events.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

namespace quilby {

class Control final : public KeyHook {
 public:
  using Flag = std::atomic<std::uint8_t>;
  static_assert(Flag::is_always_lock_free);

  // The key hook: turns the break, pause and echo keys into events.
  // Returns true when the key is swallowed.
  bool on_key(const KeyEvent& event) override;

  // The interrupt signal is a press of the break key.
  void on_break_signal() override;
  // Hang-up or termination: the program ends at its next statement or key
  // wait.
  void on_end_signal(int signal_number) override;


  // The paused state is to be flipped. The key hook runs on its own thread,
  // so it says which state it saw: a resume that the keyboard raised just
  // as the program resumed for another key (the release of the resume key)
  // must not pause it again.
  static constexpr std::uint8_t pause_request = 1;   // seen while running
  static constexpr std::uint8_t resume_request = 2;  // seen while paused

  Flag break_event{0};
  Flag pause_event{0};
  Flag echo_event{0};
  Flag event_pending{0};
  Flag paused{0};
  std::atomic<int> end_signal{0};

 private:
  void raise(Flag& event, std::uint8_t value = 1) {
    event.store(value, std::memory_order_relaxed);
    event_pending.store(1, std::memory_order_release);
  }
  void raise_flip(bool is_paused) { raise(pause_event, is_paused ? resume_request : pause_request); }
};

}  // namespace quilby

// The control keys and their events. The key hook runs on the keyboard's
// thread (and the break signal in a signal handler): it only sets one-byte
// flags and reads `paused`. The program's thread takes the summary flag
// `event_pending` with one atomic exchange and serves the events.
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


  Flag break_event{0};
  Flag pause_event{0};
  Flag echo_event{0};
  Flag event_pending{0};
  Flag paused{0};
  std::atomic<int> end_signal{0};

 private:
  void raise(Flag& event) {
    event.store(1, std::memory_order_relaxed);
    event_pending.store(1, std::memory_order_release);
  }
};

}  // namespace quilby

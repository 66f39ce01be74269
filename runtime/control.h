// The control keys and their events, raised on one side and taken on the
// other. The key hook runs on the thread that reads the keyboard (the
// keyboard's own, or the program's while it waits reading the keys), and the
// signals and the platform's events reach it from a signal handler: they
// only set one-byte flags and read the paused state. The program's thread
// looks at the summary flag with one relaxed load (take_pending) and, only
// when it is set, takes it with an atomic exchange and then the events one
// at a time (take_next).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

namespace quilby {

class Control final : public KeyHook {
 public:
  // ---- raised: the key hook, the signal handlers, the platform

  // The key hook: turns the break, pause and echo keys into events.
  // Returns true when the key is swallowed. While paused, it swallows the
  // one key that resumes; the keys after it are ordinary keys.
  bool on_key(const KeyEvent& event) override;
  // The interrupt signal is a press of the break key.
  void on_break_signal() override;
  // Hang-up or termination: the program ends at its next statement or key
  // wait.
  void on_end_signal(int signal_number) override;
  void on_platform_event() override { pending_.store(1, std::memory_order_release); }
  void on_keyboard_failure() override { raise(keyboard_failed_); }
  bool swallows_every_key() const override { return paused_for_keys(); }

  // ---- taken: the program's thread

  // The events in the order they are served. An end signal and a failed
  // keyboard stay: the program ends on them.
  enum class Event : std::uint8_t { none, end_signal, keyboard_failed, echo, pause, resume, brk };

  // Whether anything was raised since the last take: one relaxed load when
  // nothing was (a flag that reads 0 would only be exchanged for 0, and the
  // exchange is a locked instruction that costs a statement many times its
  // own work), then the exchange.
  [[gnu::always_inline]] bool take_pending() {
    return pending_.load(std::memory_order_relaxed) != 0 &&
           pending_.exchange(0, std::memory_order_acquire) != 0;
  }
  // The next event raised, taken; none when all are served. Each other than
  // none leaves the summary flag set, so that the next take_pending looks
  // again.
  Event take_next();
  int end_signal() const { return end_signal_.load(std::memory_order_relaxed); }
  bool keyboard_failed() const { return keyboard_failed_.load(std::memory_order_acquire) != 0; }
  // The paused state that the key hook reads, set as the program pauses and
  // resumes.
  void set_paused(bool paused);

 private:
  using Flag = std::atomic<std::uint8_t>;
  static_assert(Flag::is_always_lock_free);

  // The paused state is to be flipped. The key hook runs on its own thread,
  // so it says which state it saw: a resume that the keyboard raised just
  // as the program resumed for another key must not pause it again.
  static constexpr std::uint8_t pause_request = 1;   // seen while running
  static constexpr std::uint8_t resume_request = 2;  // seen while paused

  void raise(Flag& event, std::uint8_t value = 1) {
    event.store(value, std::memory_order_relaxed);
    pending_.store(1, std::memory_order_release);
  }
  // A resume raised ends the pause for the key hook at once: the keys that
  // follow the one that resumed (the rest of a paste) are ordinary keys.
  void raise_resume() {
    resume_raised_.store(1, std::memory_order_relaxed);
    raise(pause_event_, resume_request);
  }
  // A pause after a resume that the program has not taken yet: the resume
  // is taken back, and the program stays paused for the next key. Had the
  // pause taken its place instead, a program still paused would ignore it,
  // and the key hook, seeing it resumed, would never resume it.
  void raise_pause() {
    std::uint8_t resume = resume_request;
    if (pause_event_.compare_exchange_strong(resume, 0, std::memory_order_acq_rel)) {
      resume_raised_.store(0, std::memory_order_relaxed);
      return;
    }
    raise(pause_event_, pause_request);
  }
  bool paused_for_keys() const {
    return paused_.load(std::memory_order_acquire) != 0 &&
           resume_raised_.load(std::memory_order_relaxed) == 0;
  }
  Event take(Flag& event, Event taken) {
    if (event.exchange(0, std::memory_order_acquire) == 0) return Event::none;
    pending_.store(1, std::memory_order_relaxed);
    return taken;
  }

  Flag break_event_{0};
  Flag pause_event_{0};
  Flag echo_event_{0};
  Flag keyboard_failed_{0};
  Flag pending_{0};  // the summary flag: something was raised
  Flag paused_{0};
  Flag resume_raised_{0};  // since the program paused
  std::atomic<int> end_signal_{0};
};

}  // namespace quilby

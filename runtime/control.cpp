/*
 * Sorts keys and signals into event flags on the raising side and hands them out one at a time on
 * the taking side. What a key does depends on whether a pause still holds, which set_paused and a
 * raised resume decide together.
 */
#include "runtime/control.h"

namespace quilby {

namespace {

bool is_echo_key(const Key& key) {
  return key.id == KeyId::print_screen ||
         (key.id == KeyId::character && key.code == '*' && key.has(modifier::keypad));
}

// Ctrl turns Pause into Break; ScrollLock carries Break as well.
bool is_break_key(const Key& key) {
  return key.has(modifier::ctrl) && (key.id == KeyId::pause || key.id == KeyId::scroll_lock);
}

bool is_pause_key(const Key& key) {
  return (key.has(modifier::ctrl) && key.id == KeyId::num_lock) ||
         (!key.has(modifier::ctrl) && key.id == KeyId::pause);
}

}  // namespace

bool Control::on_key(const KeyEvent& event) {
  const Key& key = event.key;
  const bool ctrl = key.has(modifier::ctrl);
  const bool alt = key.has(modifier::alt);

  // No return here: while paused, the echo key goes on to resume as well. It tests event.pressed
  // itself, so a release never raises a second echo.
  if (ctrl && is_echo_key(key) && event.pressed) raise(echo_event_);

  const bool is_paused = paused_for_keys();
  // While paused, a release counts as a press.
  const bool pressed = event.pressed || is_paused;

  if (is_pause_key(key)) {
    // A further Pause while paused is swallowed and does not resume.
    if (!alt && !is_paused && pressed) raise_pause();
    return true;
  }
  if (is_break_key(key)) {
    if (!alt && pressed) {
      if (is_paused) {
        raise_resume();  // the break key only resumes
      } else {
        raise(break_event_);
      }
    }
    return true;
  }
  if (is_paused) {
    switch (key.id) {
      case KeyId::ctrl:
      case KeyId::left_shift:
      case KeyId::right_shift:
        return false;  // keeps the shift state right
      case KeyId::insert:
      case KeyId::caps_lock:
      case KeyId::num_lock:
      case KeyId::scroll_lock:
      case KeyId::alt:
        return true;
      default:
        raise_resume();
        return true;
    }
  }
  return false;
}

void Control::on_break_signal() {
  if (paused_for_keys()) {
    raise_resume();
  } else {
    raise(break_event_);
  }
}

void Control::on_end_signal(int signal_number) {
  // The number is stored before the summary flag's release store, so a thread that takes the flag
  // also sees the number.
  end_signal_.store(signal_number, std::memory_order_relaxed);
  pending_.store(1, std::memory_order_release);
}

Control::Event Control::take_next() {
  if (end_signal_.load(std::memory_order_relaxed) != 0) return Event::end_signal;
  if (keyboard_failed_.load(std::memory_order_acquire) != 0) return Event::keyboard_failed;
  if (const Event echo = take(echo_event_, Event::echo); echo != Event::none) return echo;
  // The exchange takes the request and its direction together. The summary flag is set again
  // because a break may still wait: with both raised, successive calls give pause, brk, none.
  if (const std::uint8_t flip = pause_event_.exchange(0, std::memory_order_acquire)) {
    pending_.store(1, std::memory_order_relaxed);
    return flip == resume_request ? Event::resume : Event::pause;
  }
  return take(break_event_, Event::brk);
}

void Control::set_paused(bool paused) {
  // The old resume mark is cleared before paused_ is set; otherwise a key arriving between the two
  // stores would pass as an ordinary key.
  if (paused) resume_raised_.store(0, std::memory_order_relaxed);
  paused_.store(paused ? 1 : 0, std::memory_order_release);
}

}  // namespace quilby

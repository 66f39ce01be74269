/*
 * Sorts key events into echo, pause, break and resume requests and leaves them as flags for the
 * program's thread. Each request is stored before the summary flag, whose release store makes it
 * visible to the thread that takes that flag. `paused` is only read here, and decides whether a
 * break key or break signal stops the program or resumes it.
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

  // Not swallowed here: while running the key goes on to the program, and while paused it also
  // resumes below.
  if (ctrl && is_echo_key(key) && event.pressed) raise(echo_event);

  const bool is_paused = paused.load(std::memory_order_acquire) != 0;
  // While paused, a release counts as a press.
  const bool pressed = event.pressed || is_paused;

  if (is_pause_key(key)) {
    // Pressed again while paused, the key is swallowed without effect, so holding it cannot undo
    // the pause.
    if (!alt && !is_paused && pressed) raise_flip(false);
    return true;
  }
  if (is_break_key(key)) {
    if (!alt && pressed) {
      if (is_paused) {
        raise_flip(true);  // the break key only resumes
      } else {
        raise(break_event);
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
        raise_flip(true);  // resume
        return true;
    }
  }
  return false;
}

void Control::on_break_signal() {
  if (paused.load(std::memory_order_relaxed) != 0) {
    raise_flip(true);
  } else {
    raise(break_event);
  }
}

void Control::on_end_signal(int signal_number) {
  // Stored first, so whoever acquires the summary flag also sees the number.
  end_signal.store(signal_number, std::memory_order_relaxed);
  event_pending.store(1, std::memory_order_release);
}

}  // namespace quilby

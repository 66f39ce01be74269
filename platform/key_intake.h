// The keys on their way from a platform's event thread to the program: each
// event through the key hook first, then its key into the keyboard buffer;
// while the buffer is full the events wait in order, held, and go on as the
// program makes room. While the hook swallows every key (a pause), it sees
// each event at once, past those held: the key that resumes never waits
// behind a full buffer. The window and the web page take their keys so;
// `Lock` is the platform's mutex.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/key.h"
#include "platform/key_ring.h"
#include "platform/platform.h"

namespace quilby {

template <class Lock>
class KeyIntake {
 public:
  // ---- either thread
  void set_hook(KeyHook* hook) { hook_.store(hook, std::memory_order_release); }
  KeyHook* hook() const { return hook_.load(std::memory_order_acquire); }

  // ---- the program's thread
  std::optional<Key> next_key(bool& made_room) { return keys_.pop(made_room); }
  bool empty() const { return keys_.empty(); }
  // The buffer and the keys held back, as a terminal drops what it holds.
  void discard() {
    std::lock_guard lock(held_mutex_);
    held_.clear();
    keys_.clear();
  }

  // ---- the event thread
  // Takes one event; false when it went behind the keys held before it,
  // unseen by the hook.
  bool deliver(const KeyEvent& event) {
    std::lock_guard lock(held_mutex_);
    take_held();
    KeyHook* const hook = this->hook();
    const bool hook_first = hook != nullptr && hook->swallows_every_key();
    if (!held_.empty() && !hook_first) {
      held_.push_back({event, false});
      return false;
    }
    if (!pass(event, false)) held_.push_back({event, true});
    return true;
  }
  // The held keys, as far as the buffer now has room for them; false when
  // none was held.
  bool deliver_held() {
    std::lock_guard lock(held_mutex_);
    if (held_.empty()) return false;
    take_held();
    return true;
  }

 private:
  // Puts one event through the hook and its key into the buffer; false
  // when the buffer was full and the key must wait for room.
  bool pass(const KeyEvent& event, bool hooked) {
    if (!hooked) {
      KeyHook* const hook = this->hook();
      if (hook != nullptr && hook->on_key(event)) return true;
    }
    if (!event.pressed || !reaches_keyboard_buffer(event.key)) return true;
    return keys_.push_or_ask_for_room(event.key);
  }
  // Passes on the held events while the buffer has room (under held_mutex_).
  void take_held() {
    while (!held_.empty() && pass(held_.front().event, held_.front().hooked)) held_.pop_front();
    if (!held_.empty()) held_.front().hooked = true;
  }

  std::atomic<KeyHook*> hook_{nullptr};
  KeyRing<256> keys_;  // a whole typed line fits
  // The events held while the buffer is full, with whether the hook has
  // seen each: only the first may have been.
  struct Held {
    KeyEvent event;
    bool hooked;
  };
  Lock held_mutex_;
  std::deque<Held> held_;
};

}  // namespace quilby

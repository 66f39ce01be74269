// The keyboard of the terminal: its bytes read and decoded into key events,
// each event given to the key hook, and the keys that the hook passes on put
// into the key ring, which the program's thread takes keys from.
//
// Who reads the terminal, the one state of the keyboard (under its lock):
//   the keyboard's thread  while the program's thread does anything but wait
//                          for a key: it stands for the keyboard interrupt,
//                          so the key hook sees every key at once while the
//                          program computes or waits for a device;
//   the program's thread   while it waits for a key (wait_for_key): a key
//                          ends its wait at once and wakes one thread; the
//                          keyboard's thread then waits for its wake-up alone;
//   nobody                 while the terminal is given back for a stop (its
//                          keyboard is the shell's), once it is gone (hung up,
//                          a read failed), and while keys wait for room in a
//                          full ring (the terminal keeps the rest of a paste;
//                          a paused program's resume key is still read).
// Without a keyboard thread (none could be made) the program's thread alone
// reads: while it waits, and whenever it looks (look_now).
//
// The keyboard's thread never writes and never waits for a lock that is held
// across a wait: the keyboard's lock is held over reads of what the terminal
// has already (a look in poll first) and the decoding, never over a poll
// that waits. The thread's wake-up is a signal sent to it alone, which only
// its poll lets in: it needs no descriptor, several coalesce into one, and
// one sent before the poll ends it at once. What it is woken for is in the
// state under the lock (and the quit flag), never in the wake-up itself.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include "platform/byte_string.h"

#include <sys/types.h>

#include "platform/key.h"
#include "platform/key_decoder.h"
#include "platform/key_ring.h"
#include "platform/platform.h"
#include "platform/posix/posix_thread.h"

namespace quilby {

class KeyboardReader {
 public:
  using Clock = std::chrono::steady_clock;

  // `input_fd`: the terminal to read, -1 when there is no keyboard.
  // `keys_are_read`: the program reads the key ring; otherwise no one takes
  // keys from it, and a key that finds it full is dropped instead of holding
  // the keyboard up.
  KeyboardReader(int input_fd, bool keys_are_read);
  ~KeyboardReader();

  KeyboardReader(const KeyboardReader&) = delete;
  KeyboardReader& operator=(const KeyboardReader&) = delete;

  // ---- the program's thread

  // The termios erase character is the Backspace key, and `strings` are the
  // key strings of the terminal's own description. Starts the keyboard's
  // thread; false when none could be made (the keys are then read on the
  // program's thread alone).
  bool start(std::uint8_t erase, const KeyStrings& strings = {});
  void stop();
  bool has_thread() const { return thread_.joinable(); }

  // The answers to the protocol query that was just sent: reads them for at
  // most `timeout`, until the device attributes come. True when the kitty
  // protocol's answer came before them.
  bool kitty_answered(std::chrono::milliseconds timeout);
  // The cursor's colour that the terminal told before the device
  // attributes, after kitty_answered(); empty when it told none.
  ByteString cursor_colour();

  void set_key_hook(KeyHook* hook) { hook_.store(hook, std::memory_order_release); }
  std::optional<Key> next_key();
  bool has_keys() const { return !keys_.empty(); }
  // With the key ring empty: reads and decodes the terminal here until a key
  // event (passed on or swallowed by the key hook), a wake-up of io (which
  // it takes), a signal, or `timeout_ms` (negative: no limit). False, at
  // once, when the keyboard cannot be read here (no keyboard, no one reads
  // the keys, the terminal given back or gone): the caller then waits for
  // the wake-up instead.
  bool wait_for_key(int timeout_ms);
  // As wait_for_key, but a key in the ring does not end it: only a key
  // event ends it: the wait of a paused program.
  bool wait_for_key_event(int timeout_ms);
  // Reads what the terminal has now, without waiting: the program's thread
  // looks at the keyboard where no thread does.
  void look_now();
  // Also the keys that wait for room, and those the terminal still holds.
  void discard_keys();

  // The terminal given back for a stop, and taken again: no one reads it
  // meanwhile.
  void give_back();
  void take_back();

  // The errno of the failure that ended the keyboard (the terminal hung up,
  // a read failed), or 0. Either thread; the key hook was told at once.
  int failure() const { return failure_.load(std::memory_order_acquire); }

 private:
  static constexpr std::size_t ring_capacity = 256;  // a whole typed line fits
  // Keys the key hook passed on while the ring was full, held in order,
  // while no more bytes are taken from the terminal. Reading on past a full
  // ring lets the key hook see the resume key of a pause taken then.
  static constexpr std::size_t held_capacity = 32;

  enum class Reader : std::uint8_t { thread, program };

  // What one turn of a reading loop waits for, chosen under the lock.
  struct Turn {
    bool go_on = false;     // false: the loop ends
    bool terminal = false;  // the poll includes the terminal
    int timeout_ms = -1;
  };

  // The keyboard's thread.
  void run();
  Turn thread_turn();
  void thread_after_poll(bool terminal_ready);
  void wake_thread();

  // The program's thread's wait.
  bool program_reads(int timeout_ms, bool for_key);
  bool begin_program_wait();
  // `for_key`: the wait ends once a key is in the ring, too.
  Turn program_turn(std::optional<Clock::time_point> until, bool for_key = true);
  void program_after_poll(bool terminal_ready);
  void end_program_wait();

  // Under keyboard_mutex_, on whichever thread reads.
  bool readable() const;  // a terminal, neither given back nor gone
  bool takes_bytes() const;  // readable, the bytes read all decoded, room for keys
  void read_what_is_there(bool seen_ready = false);
  void fail(int error);
  void take_escape_timer(Clock::time_point now);
  void arm_escape_timer();
  void feed_decoder();
  void decode(bool forced);
  void deliver(const KeyEvent& event);
  void pass_held_keys();
  void drop_typed_ahead();
  void take_reply(const TerminalReply& reply);
  bool held_keys_full() const { return held_count_ == held_keys_.size(); }
  // Room for the next key, or a key hook that takes every key (a pause):
  // with the ring and the held keys full, the key that resumes is still
  // read and seen, and nothing is held up behind a paused program.
  bool room_for_a_key() const {
    const KeyHook* hook = hook_.load(std::memory_order_acquire);
    return !held_keys_full() || (hook != nullptr && hook->swallows_every_key());
  }

  const int input_fd_;
  const bool keys_are_read_;
  Thread thread_;
  std::atomic<pid_t> thread_id_{0};  // the thread's, once it runs; 0 before
  pid_t process_id_ = 0;
  std::atomic<bool> quit_{false};
  std::atomic<KeyHook*> hook_{nullptr};
  std::atomic<int> failure_{0};
  KeyRing<ring_capacity> keys_;

  // The keyboard: under keyboard_mutex_. The program's thread takes it with
  // no other lock held, and holds no other lock under it; nothing waits
  // under it (see above). It is the only lock of the keyboard.
  Mutex keyboard_mutex_;
  // Written under the lock; the thread looks at both without it while the
  // program's thread reads (thread_turn).
  std::atomic<Reader> reader_{Reader::thread};
  std::atomic<bool> thread_left_terminal_out_{false};  // the thread's poll is without the terminal
  bool given_back_ = false;
  bool discarding_ = false;  // keys passed on now are dropped
  bool delivered_ = false;   // key events since the program's thread was last woken
  bool kitty_answered_ = false;
  bool attributes_answered_ = false;
  ByteString cursor_colour_;
  KeyDecoder decoder_;
  std::optional<Clock::time_point> escape_deadline_;  // bytes wait for more
  std::array<Key, held_capacity> held_keys_{};
  std::size_t held_first_ = 0;
  std::size_t held_count_ = 0;
  // The bytes read from the terminal that the decoder has not taken yet.
  std::array<std::uint8_t, 256> input_bytes_{};
  std::size_t input_start_ = 0;
  std::size_t input_end_ = 0;
};

}  // namespace quilby

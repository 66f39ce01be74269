// The keyboard of the terminal: a thread that stands for the keyboard
// interrupt. It waits in poll for the terminal's bytes and for its control
// pipe, decodes the bytes into key events, gives each event to the key hook
// and puts the keys the hook passes on into the key ring, which the
// program's thread reads. While the ring is full, the keys passed on wait
// in the reader and it takes no more bytes: the terminal holds the rest of a
// paste. A lone ESC is the Esc key once nothing has followed it for a while.
// The control pipe also carries the job-control events, which the same
// thread hands on to its ControlEvents.
//
// While the program's thread waits for a key and does nothing else, it reads
// the terminal itself (wait_reading_keys): its wait ends on the key itself,
// not on the reader's wake-up after it. The reader still wakes for most
// keys: a poll it began while the program computed holds the terminal when
// the program begins to wait, and it leaves the bytes it wakes for to the
// program. Its next poll leaves the terminal out while the program still
// reads; then the program, before it goes on with the key, tells it through
// its control pipe to take the terminal again, one pipe write. So the key
// hook sees every key at once whenever the program computes. The decoder and
// the bytes and keys it holds are under one lock, taken by whichever thread
// reads.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/posix/io.h"
#include "platform/key.h"
#include "platform/key_decoder.h"
#include "platform/key_ring.h"
#include "platform/platform.h"
#include "platform/posix/posix_thread.h"

namespace quilby {

// What the control pipe carries: one byte per event for the reader thread.
// The first three are the reader's own; the others go to its ControlEvents.
enum class ReaderControl : char {
  quit = 'q',
  room = 'k',     // the program took a key from a full ring
  discard = 'd',  // the program discarded the keys typed ahead
  read_keys = 'r',  // the program stopped reading the terminal: the reader reads it again
  resize = 'w',
  stop = 't',
  resume = 'c',
};

// What the reader thread does besides the keyboard: the events of the
// control pipe that are not the keyboard's, and their timers. All on the
// reader thread.
class ControlEvents {
 public:
  using Clock = std::chrono::steady_clock;

  // A stop comes under the keyboard's lock: the program's thread is not
  // reading the terminal meanwhile.
  virtual void on_control(ReaderControl control) = 0;
  // Every control byte read at once has been taken.
  virtual void controls_taken() = 0;
  // The next time on_time() has something to do; nothing when there is none.
  virtual std::optional<Clock::time_point> deadline() const = 0;
  virtual void on_time(Clock::time_point now) = 0;
  // The terminal is given back: its keyboard is the shell's. Also asked on
  // the program's thread, while it reads the keys itself.
  virtual bool keyboard_given_back() const = 0;

 protected:
  ~ControlEvents() = default;
};

class KeyboardReader {
 public:
  using Clock = std::chrono::steady_clock;

  // `input_fd`: the terminal to read, -1 when there is no keyboard (the
  // thread still acts on the control events). `keys_are_read`: the program
  // reads the key ring; otherwise no one takes keys from it, and a key that
  // finds it full is dropped instead of holding the keyboard up.
  KeyboardReader(int input_fd, bool keys_are_read, ControlEvents& events);
  ~KeyboardReader();

  KeyboardReader(const KeyboardReader&) = delete;
  KeyboardReader& operator=(const KeyboardReader&) = delete;

  // Where the signal handlers of the control events write.
  const io::SelfPipe& control_pipe() const { return control_pipe_; }

  // The program's thread. start() does nothing without a control pipe; the
  // termios erase character is the Backspace key.
  void start(std::uint8_t erase);
  void stop();
  // The thread runs and reads a terminal.
  bool reads_keyboard() const { return input_fd_ >= 0 && thread_.joinable(); }

  // The answers to the protocol query that start() was followed by: waits at
  // most `timeout` for the device attributes. True when the kitty protocol's
  // answer came before them.
  bool kitty_answered(std::chrono::milliseconds timeout);

  void set_key_hook(KeyHook* hook) { hook_.store(hook, std::memory_order_release); }
  std::optional<Key> next_key();
  // The program's thread, with the key ring empty: reads and decodes the
  // terminal itself until a key event (passed on or swallowed by the key
  // hook), a wake-up of io (which it takes), a signal, or `timeout_ms`
  // (negative: no limit). False, at once, when the keyboard cannot be read
  // here: no keyboard or no one reads the keys, the terminal given back or
  // hung up, keys being discarded; the caller then waits for the reader's
  // wake-up instead.
  bool wait_reading_keys(int timeout_ms);
  bool has_keys() const { return !keys_.empty(); }
  // Also the keys that the reader holds, and those the terminal still holds
  // for it.
  void discard_keys();

 private:
  static constexpr std::size_t ring_capacity = 256;  // a whole typed line fits
  // Keys the key hook passed on while the ring was full, held in order,
  // while no more bytes are taken from the terminal. Reading on past a full
  // ring lets the key hook see the resume key of a pause taken then.
  static constexpr std::size_t held_capacity = 32;

  struct Ready {
    bool failed = false;
    bool controls = false;
    bool keys = false;
    std::uint32_t turn = 0;  // the program's turns at reading when the poll began
    std::optional<Clock::time_point> escape;  // the ESC timer the poll waited for
  };

  // The thread's stages.
  void run();
  Ready wait();
  bool take_control_bytes();  // false: quit
  bool program_reads_keys();

  // Under keyboard_mutex_, on whichever thread reads.
  bool keyboard_readable() const;  // a terminal, not hung up nor given back
  bool reads_here() const;
  void take_key_bytes();
  void take_escape_timer(Clock::time_point now);
  bool takes_key_bytes() const;
  void feed_decoder();
  void decode(bool forced);
  void deliver(const KeyEvent& event);
  void wake_program();
  void pass_held_keys();
  void drop_typed_ahead();
  void arm_escape_timer();
  bool held_keys_full() const { return held_count_ == held_keys_.size(); }
  void take_reply(const TerminalReply& reply);
  void notify(ReaderControl control) const { control_pipe_.send(static_cast<char>(control)); }

  const int input_fd_;
  const bool keys_are_read_;
  ControlEvents& events_;
  io::SelfPipe control_pipe_;
  Thread thread_;

  // Shared with the program's thread.
  std::atomic<KeyHook*> hook_{nullptr};
  KeyRing<ring_capacity> keys_;
  std::atomic<bool> discarding_{false};  // keys passed on now are dropped
  // The program's thread reads the terminal; the reader's poll leaves it
  // out (reader_off_), and is told when the program stops.
  // program_turns_ counts its turns at reading: a poll of the reader that
  // began before the last one may have seen bytes the program took since.
  std::atomic<bool> program_reads_{false};
  std::atomic<bool> reader_off_{false};
  std::atomic<std::uint32_t> program_turns_{0};

  // The answers to the protocol query, from the reader to the program.
  Mutex reply_mutex_;
  Condition reply_arrived_;
  bool kitty_answered_ = false;
  bool attributes_answered_ = false;

  // The keyboard: the reader thread's, and the program's while it reads the
  // terminal; under keyboard_mutex_ once the thread runs (set by start()
  // before it does).
  Mutex keyboard_mutex_;
  KeyDecoder decoder_;
  bool keyboard_open_ = true;
  bool delivered_ = false;  // key events since the program's thread was last woken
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

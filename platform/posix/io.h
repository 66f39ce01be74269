// The one read and the one write that every file descriptor of the program
// goes through, the wake-up that breaks into their waits, and the timeouts
// of the waits in poll.
//
// A wake-up (from the handlers of the signals the program acts on, or from
// the keyboard reader) sets a flag and writes a byte to a self-pipe, the
// wake descriptor. A read or write that may wait (a pipe, FIFO, socket or
// terminal) waits in poll together with the wake descriptor: a signal that
// comes just before the wait still ends it. EINTR is retried, EAGAIN (a
// stream its owner left non-blocking) waits for the stream and goes on.
// Regular files and /dev/null take a whole block at once, without a poll,
// and only the flag is looked at between their blocks: a run with nothing
// that waits makes no pipe at all.
// A thread with a poll of its own (the keyboard reader) and a way out of the
// process that must not wait use the reads and writes "now" instead.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>

namespace quilby::io {

// A pipe that wakes a poll: single bytes sent to one end, by a signal
// handler or by another thread, and received from the other. Both ends are
// non-blocking and closed on exec. A byte that finds the pipe full is
// dropped: the bytes there already wake the reader as well.
class SelfPipe {
 public:
  constexpr SelfPipe() = default;
  SelfPipe(const SelfPipe&) = delete;
  SelfPipe& operator=(const SelfPipe&) = delete;

  // False when no pipe could be made: then nothing is sent or received.
  bool open();
  void close();
  bool is_open() const { return read_end() >= 0; }
  int read_end() const { return read_.load(std::memory_order_relaxed); }

  // Async-signal-safe; errno is kept.
  void send(char byte) const;
  // What arrived, up to `capacity` bytes; 0 when nothing did.
  std::size_t receive(char* bytes, std::size_t capacity) const;
  // Takes every byte that arrived so far.
  void drain() const;

 private:
  std::atomic<int> read_{-1};
  std::atomic<int> write_{-1};
};

// Creates the wake descriptor unless it is there: at start when a terminal
// or a standard stream may wait, when a printer that may wait is opened, and
// at the first wait() of the program's thread. A wake-up that came before
// it is still seen, by the flag. False when no pipe could be made (the
// waits then end by their device, by a signal's EINTR or by the flag).
bool open_wake();
// Makes the next wait (or the one in progress) end, and the next read of a
// device that never waits report it. Async-signal-safe: a lock-free atomic
// store and, where the pipe exists, a one-byte write.
void wake();
// The read end, for the waits of the keyboard; -1 when there is none.
int wake_descriptor();
// Takes every wake-up that came so far.
void drain_wake();

// From an end signal on, no read or write waits: each takes what the device
// takes at once, and reports being interrupted for the rest.
// Async-signal-safe.
void stop_waiting();
bool waiting_stopped();

// Whether a read or write of `fd` may keep the program waiting; the second
// form for a descriptor already looked at with fstat.
bool may_wait(int fd);
bool may_wait(const struct stat& status);

// What a wake-up does to a wait that it ends: `take` is the program's
// thread, which acts on what woke it; `leave` is another thread, which only
// steps aside and leaves the wake-up for the program's thread.
enum class Wake : bool { take, leave };

// After a poll found the wake descriptor ringing: whether it rang for a
// wake-up. On the program's thread a ring for one taken already is emptied,
// and the wait goes on; another thread leaves the pipe as it is, for the
// program's thread, and steps aside.
bool rang_for_wake_up(Wake wake);

struct Result {
  std::size_t count = 0;     // bytes read or written
  int error = 0;             // errno of the failure that stopped it
  bool interrupted = false;  // a wake-up (or an end signal) stopped it first
};

// Writes all `count` bytes unless a failure or a wake-up stops it first. A
// write that the device answers with no byte taken and no errno stops it
// too: fewer bytes, no error, not interrupted.
Result write(int fd, const void* bytes, std::size_t count, bool device_may_wait,
             Wake wake = Wake::take);
// Reads what is there, up to `capacity` bytes, waiting for at least one.
// No bytes, no error and not interrupted is the end of the input. A read of
// a device that never waits reports a wake-up that came meanwhile together
// with its bytes.
Result read(int fd, void* buffer, std::size_t capacity, bool device_may_wait);

// What `fd` has or takes now, without waiting, for a descriptor that a poll
// found ready or that does not block: EINTR is retried; nothing there or no
// room (EAGAIN, or a device that a look finds not ready) is `interrupted`,
// with no error. write_now looks before each write and is async-signal-safe:
// a way out of the process writes to a terminal that nobody reads with it.
Result read_now(int fd, void* buffer, std::size_t capacity);
Result write_now(int fd, const void* bytes, std::size_t count);

// Waits for `fd` to become ready for `events` (poll's), for a wake-up, or
// for `timeout_ms` (negative: no limit). True when woken; the wake-up is
// taken.
bool wait(int fd, short events, int timeout_ms);

// The end of a wait in poll, on the monotonic clock; none: no limit.
using Deadline = std::optional<std::chrono::steady_clock::time_point>;
// The earlier of two deadlines.
Deadline earliest(Deadline a, Deadline b);
// Poll's timeout until `deadline`: -1 without one, 0 once it has passed.
int milliseconds_until(Deadline deadline, std::chrono::steady_clock::time_point now);

}  // namespace quilby::io

#include "platform/posix/io.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cerrno>

namespace quilby::io {

namespace {

SelfPipe wake_pipe;
std::atomic<bool> stopped{false};
// A wake-up that came and was not taken yet: the flag is the wake-up, the
// pipe's byte only rings for a poll. The flag is set before the byte is
// written; the program's thread takes it with one exchange and then empties
// the pipe. A byte that rings after its flag was taken is a ring for a
// wake-up already taken: it is emptied and the wait goes on, so that one
// wake-up never ends two waits.
std::atomic<bool> wake_pending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set by the signal handlers");

// A blocking pipe or terminal said writable takes this much without
// blocking; a larger write could block again for its rest.
constexpr std::size_t piece = PIPE_BUF;

enum class Ready { ready, woken, not_yet };

// Whether a wake-up has come (and is taken, on the program's thread).
bool woken_now(Wake wake) {
  if (wake == Wake::leave) return wake_pending.load(std::memory_order_seq_cst);
  if (!wake_pending.exchange(false, std::memory_order_seq_cst)) return false;
  wake_pipe.drain();
  return true;
}

// Waits for `fd`, or for a wake-up; once waiting is stopped it only looks
// at `fd`, as the program is already acting on its end. The flag is looked
// at first: without a pipe, a wake-up before the poll or one that broke
// into it (EINTR) is seen there.
Ready wait_for(int fd, short events, Wake wake) {
  for (;;) {
    const int wake_fd = wake_pipe.read_end();
    const bool look_only = stopped.load(std::memory_order_relaxed);
    if (!look_only && woken_now(wake)) return Ready::woken;
    pollfd fds[2] = {{fd, events, 0}, {wake_fd, POLLIN, 0}};
    const nfds_t count = wake_fd >= 0 && !look_only ? 2 : 1;
    const int n = ::poll(fds, count, look_only ? 0 : -1);
    if (n < 0) {
      if (errno == EINTR) continue;  // a wake-up of ours shows in the next look
      return Ready::ready;           // the read or write itself reports the failure
    }
    if (count == 2 && fds[1].revents != 0) {
      if (rang_for_wake_up(wake)) return Ready::woken;
      continue;
    }
    if (fds[0].revents != 0) return Ready::ready;
    if (look_only) return Ready::not_yet;
  }
}

// /dev/null, known by its device number where that is fixed (Linux's 1, 3),
// else by a look at the file.
bool is_null_device(const struct stat& status) {
#ifdef __linux__
  return status.st_rdev == makedev(1, 3);
#else
  struct stat null_device {};
  return ::stat("/dev/null", &null_device) == 0 && null_device.st_rdev == status.st_rdev;
#endif
}

}  // namespace

bool SelfPipe::open() {
  if (is_open()) return true;
  int fds[2];
#ifdef __APPLE__
  if (::pipe(fds) != 0) return false;
  for (const int fd : fds) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
#else
  // Both ends non-blocking and closed on exec, in one call.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
#endif
  write_.store(fds[1]);
  read_.store(fds[0]);
  return true;
}

void SelfPipe::close() {
  for (std::atomic<int>* end : {&read_, &write_}) {
    const int fd = end->exchange(-1);
    if (fd >= 0) ::close(fd);
  }
}

void SelfPipe::send(char byte) const {
  const int saved_errno = errno;
  // In order with the flag that wake() sets before: a pipe opened by another
  // thread either is seen here or sees the flag.
  const int fd = write_.load(std::memory_order_seq_cst);
  // The one raw write outside the wrappers: one byte from a signal handler
  // to a non-blocking pipe, which takes it at once or holds a wake-up
  // already.
  if (fd >= 0) [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  errno = saved_errno;
}

std::size_t SelfPipe::receive(char* bytes, std::size_t capacity) const {
  const int fd = read_end();
  return fd >= 0 ? read_now(fd, bytes, capacity).count : 0;
}

void SelfPipe::drain() const {
  char bytes[64];
  while (receive(bytes, sizeof bytes) > 0) {
  }
}

bool open_wake() { return wake_pipe.open(); }

void wake() {
  wake_pending.store(true, std::memory_order_seq_cst);
  wake_pipe.send(1);
}

int wake_descriptor() { return wake_pipe.read_end(); }

bool rang_for_wake_up(Wake wake) {
  if (wake == Wake::leave || woken_now(wake)) return true;
  wake_pipe.drain();
  return false;
}

void drain_wake() {
  wake_pending.store(false, std::memory_order_seq_cst);
  wake_pipe.drain();
}

void stop_waiting() { stopped.store(true, std::memory_order_relaxed); }

bool waiting_stopped() { return stopped.load(std::memory_order_relaxed); }

bool may_wait(int fd) {
  struct stat status {};
  // A descriptor that cannot be looked at fails at its first use.
  return ::fstat(fd, &status) == 0 && may_wait(status);
}

bool may_wait(const struct stat& status) {
  if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode) || S_ISDIR(status.st_mode)) return false;
  return !(S_ISCHR(status.st_mode) && is_null_device(status));
}

Result write(int fd, const void* bytes, std::size_t count, bool device_may_wait, Wake wake) {
  const auto* from = static_cast<const unsigned char*>(bytes);
  std::size_t written = 0;
  while (written < count) {
    if (device_may_wait) {
      const Ready ready = wait_for(fd, POLLOUT, wake);
      if (ready != Ready::ready) return {written, 0, true};
    }
    const std::size_t size = device_may_wait ? std::min(count - written, piece) : count - written;
    const ssize_t n = ::write(fd, from + written, size);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n == 0) {
      return {written, 0, false};  // no byte taken and no failure: the device refused them
    } else if (errno == EINTR) {
      // Once the program ends, a write that keeps being broken into stops.
      if (stopped.load(std::memory_order_relaxed) || woken_now(wake)) return {written, 0, true};
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (wait_for(fd, POLLOUT, wake) != Ready::ready) return {written, 0, true};
    } else {
      return {written, errno, false};
    }
  }
  return {written, 0, false};
}

Result read(int fd, void* buffer, std::size_t capacity, bool device_may_wait) {
  for (;;) {
    // The program is ending: it acts on that before it takes more input.
    if (stopped.load(std::memory_order_relaxed)) return {0, 0, true};
    if (device_may_wait && wait_for(fd, POLLIN, Wake::take) != Ready::ready) return {0, 0, true};
    const ssize_t n = ::read(fd, buffer, capacity);
    // A device that never waits (a file, /dev/zero) gives block after block:
    // a wake-up that came meanwhile is reported with the bytes.
    if (n >= 0) {
      return {static_cast<std::size_t>(n), 0, !device_may_wait && woken_now(Wake::take)};
    }
    if (errno == EINTR) {
      if (woken_now(Wake::take)) return {0, 0, true};
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (wait_for(fd, POLLIN, Wake::take) != Ready::ready) return {0, 0, true};
    } else {
      return {0, errno, false};
    }
  }
}

Result read_now(int fd, void* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, capacity);
    if (n >= 0) return {static_cast<std::size_t>(n), 0, false};
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {0, 0, true};
    if (errno != EINTR) return {0, errno, false};
  }
}

Result write_now(int fd, const void* bytes, std::size_t count) {
  const auto* from = static_cast<const unsigned char*>(bytes);
  std::size_t written = 0;
  while (written < count) {
    pollfd ready{fd, POLLOUT, 0};
    const int looked = ::poll(&ready, 1, 0);
    if (looked < 0 && errno == EINTR) continue;
    if (looked != 1 || (ready.revents & POLLOUT) == 0) return {written, 0, true};
    const ssize_t n = ::write(fd, from + written, count - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n == 0) {
      return {written, 0, false};
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return {written, 0, true};
    } else if (errno != EINTR) {
      return {written, errno, false};
    }
  }
  return {written, 0, false};
}

bool wait(int fd, short events, int timeout_ms) {
  // Opened before the flag is looked at: a wake-up after the look writes
  // to the pipe, one before it is in the flag.
  open_wake();
  if (stopped.load(std::memory_order_relaxed)) timeout_ms = 0;
  using Clock = std::chrono::steady_clock;
  const Deadline until =
      timeout_ms < 0 ? Deadline{} : Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (woken_now(Wake::take)) return true;
    const int wake_fd = wake_pipe.read_end();
    pollfd fds[2] = {{wake_fd, POLLIN, 0}, {fd, events, 0}};
    const nfds_t count = fd >= 0 ? 2 : 1;
    if (::poll(fds, count, timeout_ms) <= 0) return false;
    if (fds[0].revents == 0) return false;
    if (rang_for_wake_up(Wake::take)) return true;
    // A ring for a wake-up taken already: the rest of the time.
    timeout_ms = milliseconds_until(until, Clock::now());
  }
}

Deadline earliest(Deadline a, Deadline b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

int milliseconds_until(Deadline deadline, std::chrono::steady_clock::time_point now) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace quilby::io

#include "platform/terminal/keyboard_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "platform/posix/io.h"

namespace quilby {
namespace {

using Milliseconds = std::chrono::milliseconds;

constexpr Milliseconds lone_escape_wait{30};

// The keyboard thread's wake-up: sent to that thread alone, which blocks it
// except inside its poll. Its default action is to ignore it, so a stray
// one from outside does no harm either.
constexpr int wake_signal = SIGURG;

void on_wake_signal(int) {}

struct sigaction previous_wake_action {};

// Whether a hang-up that the program acts on is on its way: its signal then
// ends the program with its own status, and the keyboard's end is no
// failure of its own. Looked at on the keyboard's thread, which blocks
// every signal, so that one sent to the process is still pending there.
bool hang_up_coming() {
  sigset_t pending;
  struct sigaction hang_up {};
  return sigpending(&pending) == 0 && sigismember(&pending, SIGHUP) == 1 &&
         sigaction(SIGHUP, nullptr, &hang_up) == 0 && hang_up.sa_handler != SIG_IGN;
}

}  // namespace

KeyboardReader::KeyboardReader(int input_fd, bool keys_are_read)
    : input_fd_(input_fd), keys_are_read_(keys_are_read) {}

KeyboardReader::~KeyboardReader() { stop(); }

// ---------------------------------------------------------- program's thread

bool KeyboardReader::start(std::uint8_t erase, const KeyStrings& strings) {
  if (thread_.joinable()) return true;
  {
    std::lock_guard lock(keyboard_mutex_);
    decoder_ = KeyDecoder(erase, strings);
    reader_.store(Reader::thread);
    given_back_ = false;
    delivered_ = false;
    kitty_answered_ = attributes_answered_ = false;
    cursor_colour_.clear();
    escape_deadline_.reset();
    held_first_ = held_count_ = 0;
    input_start_ = input_end_ = 0;
  }
  failure_.store(0, std::memory_order_relaxed);
  quit_.store(false, std::memory_order_relaxed);
  thread_id_.store(0, std::memory_order_relaxed);
  process_id_ = ::getpid();
  if (input_fd_ < 0) return false;
  // A terminal opened for writing alone is no keyboard: its reads fail.
  if (const int flags = ::fcntl(input_fd_, F_GETFL); flags >= 0 && (flags & O_ACCMODE) == O_WRONLY) {
    std::lock_guard lock(keyboard_mutex_);
    fail(EBADF);
    return false;
  }
  struct sigaction wake {};
  wake.sa_handler = on_wake_signal;
  sigemptyset(&wake.sa_mask);
  wake.sa_flags = SA_RESTART;
  sigaction(wake_signal, &wake, &previous_wake_action);
  // The thread takes no signal but its wake-up, in its poll: the others go
  // to the program's thread, where they break into its waits.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const bool started =
      thread_.start([](void* reader) { static_cast<KeyboardReader*>(reader)->run(); }, this);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (!started) sigaction(wake_signal, &previous_wake_action, nullptr);
  return started;
}

void KeyboardReader::stop() {
  if (!thread_.joinable()) return;
  quit_.store(true, std::memory_order_release);
  wake_thread();
  thread_.join();
  sigaction(wake_signal, &previous_wake_action, nullptr);
}

// On Linux one system call: pthread_kill blocks every signal around its own
// and asks for the process's id, four calls on the path of every key.
void KeyboardReader::wake_thread() {
  if (!thread_.joinable()) return;
#ifdef __linux__
  const pid_t thread = thread_id_.load(std::memory_order_acquire);
  if (thread > 0) {
    ::syscall(SYS_tgkill, process_id_, thread, wake_signal);
    return;
  }
#endif
  pthread_kill(thread_.native(), wake_signal);
}

// A terminal with the kitty protocol answers its query before the device
// attributes that every terminal answers; one without it answers only the
// second. No answer at all is a terminal without it. The program's thread
// reads the answers itself; the keyboard's thread may have read them first.
bool KeyboardReader::kitty_answered(std::chrono::milliseconds timeout) {
  const auto until = Clock::now() + timeout;
  for (;;) {
    {
      std::lock_guard lock(keyboard_mutex_);
      if (attributes_answered_ || !readable() || Clock::now() >= until) return kitty_answered_;
    }
    if (!begin_program_wait()) continue;  // the terminal is gone or given back: asked above
    for (Turn turn = program_turn(until, false); turn.go_on; turn = program_turn(until, false)) {
      pollfd terminal{turn.terminal ? input_fd_ : -1, POLLIN, 0};
      if (::poll(&terminal, 1, turn.timeout_ms) < 0) break;
      program_after_poll(terminal.revents != 0);
    }
    end_program_wait();
  }
}

ByteString KeyboardReader::cursor_colour() {
  std::lock_guard lock(keyboard_mutex_);
  return cursor_colour_;
}

std::optional<Key> KeyboardReader::next_key() {
  bool made_room = false;
  const std::optional<Key> key = keys_.pop(made_room);
  if (made_room) {
    {
      // The keys that waited for room go in now, and the bytes behind them.
      std::lock_guard lock(keyboard_mutex_);
      pass_held_keys();
      feed_decoder();
      arm_escape_timer();
      delivered_ = false;  // this thread is awake
    }
    wake_thread();  // its poll may take the terminal again
  }
  return key;
}

bool KeyboardReader::wait_for_key(int timeout_ms) {
  return keys_are_read_ && program_reads(timeout_ms, true);
}

bool KeyboardReader::wait_for_key_event(int timeout_ms) { return program_reads(timeout_ms, false); }

bool KeyboardReader::program_reads(int timeout_ms, bool for_key) {
  if (!begin_program_wait()) return false;
  const auto until = timeout_ms < 0 ? std::optional<Clock::time_point>{}
                                    : Clock::now() + Milliseconds(timeout_ms);
  const int wake_fd = io::wake_descriptor();
  for (Turn turn = program_turn(until, for_key); turn.go_on; turn = program_turn(until, for_key)) {
    // Without a wake descriptor the flag alone tells of a wake-up.
    if (wake_fd < 0 && io::rang_for_wake_up(io::Wake::take)) break;
    std::array<pollfd, 2> fds{{{turn.terminal ? input_fd_ : -1, POLLIN, 0}, {wake_fd, POLLIN, 0}}};
    if (::poll(fds.data(), wake_fd >= 0 ? 2 : 1, turn.timeout_ms) < 0) break;  // a signal
    if (fds[1].revents != 0 && io::rang_for_wake_up(io::Wake::take)) break;
    program_after_poll(fds[0].revents != 0);
  }
  end_program_wait();
  return true;
}

void KeyboardReader::look_now() {
  std::lock_guard lock(keyboard_mutex_);
  read_what_is_there();
  take_escape_timer(Clock::now());
  delivered_ = false;  // read on the program's thread, which is awake
}

void KeyboardReader::discard_keys() {
  {
    std::lock_guard lock(keyboard_mutex_);
    keys_.clear();
    drop_typed_ahead();
    arm_escape_timer();
    delivered_ = false;
  }
  wake_thread();  // the held keys are gone: its poll may take the terminal again
}

void KeyboardReader::give_back() {
  std::lock_guard lock(keyboard_mutex_);
  given_back_ = true;
}

void KeyboardReader::take_back() {
  {
    std::lock_guard lock(keyboard_mutex_);
    given_back_ = false;
  }
  wake_thread();
}

// The program's thread reads the terminal while it waits, so that a key
// ends its wait at once; the keyboard's thread leaves the terminal out of
// its next poll. What the thread left behind goes first: keys that waited
// for room, bytes not decoded yet.
bool KeyboardReader::begin_program_wait() {
  std::lock_guard lock(keyboard_mutex_);
  if (!readable()) return false;
  reader_.store(Reader::program, std::memory_order_seq_cst);
  pass_held_keys();
  feed_decoder();
  return true;
}

KeyboardReader::Turn KeyboardReader::program_turn(std::optional<Clock::time_point> until,
                                                 bool for_key) {
  std::lock_guard lock(keyboard_mutex_);
  const Clock::time_point now = Clock::now();
  if (delivered_ || (for_key && !keys_.empty()) || !readable() || io::waiting_stopped() ||
      (until && now >= *until)) {
    return {};
  }
  return {.go_on = true,
          .terminal = takes_bytes(),
          .timeout_ms = io::milliseconds_until(io::earliest(escape_deadline_, until), now)};
}

// While the program's thread reads, no other thread does: what its poll
// saw is there still.
void KeyboardReader::program_after_poll(bool terminal_ready) {
  std::lock_guard lock(keyboard_mutex_);
  if (terminal_ready) read_what_is_there(true);
  take_escape_timer(Clock::now());
}

// The keyboard is the thread's again. A thread whose poll left the terminal
// out is told; so is one whose poll knows nothing of a lone ESC's timer set
// here.
void KeyboardReader::end_program_wait() {
  bool tell_thread = false;
  {
    std::lock_guard lock(keyboard_mutex_);
    reader_.store(Reader::thread, std::memory_order_seq_cst);
    delivered_ = false;
    tell_thread = thread_left_terminal_out_.load(std::memory_order_seq_cst) || escape_deadline_.has_value();
  }
  if (tell_thread) wake_thread();
}

// -------------------------------------------------------------- the thread

void KeyboardReader::run() {
#ifdef __linux__
  thread_id_.store(static_cast<pid_t>(::syscall(SYS_gettid)), std::memory_order_release);
  ::prctl(PR_SET_NAME, "quilby keyboard");  // as ps and top show the thread
#endif
  sigset_t during_poll;
  sigfillset(&during_poll);
  sigdelset(&during_poll, wake_signal);
  for (Turn turn = thread_turn(); turn.go_on; turn = thread_turn()) {
    pollfd terminal{input_fd_, POLLIN, 0};
    timespec timeout{turn.timeout_ms / 1000, (turn.timeout_ms % 1000) * 1'000'000L};
    const int ready =
        ::ppoll(&terminal, turn.terminal ? 1 : 0, turn.timeout_ms < 0 ? nullptr : &timeout, &during_poll);
    // Woken: the next turn looks at what changed, a timer due included.
    if (ready < 0) continue;
    thread_after_poll(ready > 0 && terminal.revents != 0);
  }
}

// While the program's thread reads the terminal, the thread waits for its
// wake-up alone, and takes no lock for it: either the program's thread, as
// its wait ends, sees that the thread left the terminal out, or the thread
// sees that the wait has ended.
KeyboardReader::Turn KeyboardReader::thread_turn() {
  if (quit_.load(std::memory_order_acquire)) return {};
  thread_left_terminal_out_.store(true, std::memory_order_seq_cst);
  if (reader_.load(std::memory_order_seq_cst) == Reader::program) return {.go_on = true};
  std::lock_guard lock(keyboard_mutex_);
  const bool reads = reader_.load(std::memory_order_relaxed) == Reader::thread;
  const bool terminal = reads && takes_bytes();
  thread_left_terminal_out_.store(!terminal, std::memory_order_seq_cst);
  const std::optional<Clock::time_point> escape = reads ? escape_deadline_ : std::nullopt;
  return {.go_on = true, .terminal = terminal, .timeout_ms = io::milliseconds_until(escape, Clock::now())};
}

// The program's thread is woken once for the key events of one turn (one
// read of the terminal, say), not after each: keys pressed together, such
// as the pause key and then the break key, are served in one poll of the
// control events.
void KeyboardReader::thread_after_poll(bool terminal_ready) {
  if (reader_.load(std::memory_order_acquire) == Reader::program) return;  // its bytes
  std::lock_guard lock(keyboard_mutex_);
  if (reader_.load(std::memory_order_relaxed) != Reader::thread) return;
  if (terminal_ready) read_what_is_there();
  take_escape_timer(Clock::now());
  if (delivered_) {
    delivered_ = false;
    io::wake();
  }
}

// ------------------------------------------------- under the keyboard's lock

bool KeyboardReader::readable() const {
  return input_fd_ >= 0 && !given_back_ && failure_.load(std::memory_order_relaxed) == 0;
}

bool KeyboardReader::takes_bytes() const {
  return readable() && input_start_ == input_end_ && room_for_a_key();
}

// What the terminal has now: a look in poll first, unless this thread's
// own poll saw it ready while no other thread read, so that a read never
// waits, whichever thread saw the terminal ready before. Nothing more (the
// end) or a failed read is the end of the keyboard.
void KeyboardReader::read_what_is_there(bool seen_ready) {
  if (!takes_bytes()) return;
  if (!seen_ready) {
    pollfd terminal{input_fd_, POLLIN, 0};
    if (::poll(&terminal, 1, 0) != 1) return;
    if ((terminal.revents & POLLNVAL) != 0) return fail(EBADF);
  }
  const io::Result read = io::read_now(input_fd_, input_bytes_.data(), input_bytes_.size());
  if (read.count > 0) {
    input_start_ = 0;
    input_end_ = read.count;
    feed_decoder();
    arm_escape_timer();
  } else if (read.error != 0) {
    fail(read.error);
  } else if (!read.interrupted) {
    fail(EIO);  // the terminal hung up
  }
}

void KeyboardReader::fail(int error) {
  if (failure_.load(std::memory_order_relaxed) != 0 || hang_up_coming()) return;
  failure_.store(error, std::memory_order_release);
  if (KeyHook* hook = hook_.load(std::memory_order_acquire)) hook->on_keyboard_failure();
  io::wake();
}

void KeyboardReader::take_escape_timer(Clock::time_point now) {
  if (escape_deadline_ && now >= *escape_deadline_) {
    decode(true);
    escape_deadline_.reset();
  }
}

// Bytes the decoder holds that may begin a sequence wait a while for the
// rest; keys waiting for room wait for the program instead.
void KeyboardReader::arm_escape_timer() {
  if (decoder_.buffered() > 0 && room_for_a_key()) {
    escape_deadline_ = Clock::now() + lone_escape_wait;
  } else {
    escape_deadline_.reset();
  }
}

// Gives the decoder the bytes read, and takes out every key and reply,
// until all are taken or the keys wait for room.
void KeyboardReader::feed_decoder() {
  for (;;) {
    decode(false);
    if (!room_for_a_key() || input_start_ == input_end_) return;
    input_start_ += decoder_.push(input_bytes_.data() + input_start_, input_end_ - input_start_);
  }
}

// Takes every key and reply out of the decoder, until the keys wait for
// room; `forced` when nothing has followed the bytes for a while, so that a
// lone ESC is the Esc key.
void KeyboardReader::decode(bool forced) {
  while (room_for_a_key()) {
    const Decoded decoded = forced ? decoder_.next_forced() : decoder_.next();
    switch (decoded.status) {
      case Decoded::Status::key:
        deliver(decoded.event);
        break;
      case Decoded::Status::reply:
        take_reply(decoded.reply);
        break;
      case Decoded::Status::need_more:
      case Decoded::Status::empty:
        return;
    }
  }
}

void KeyboardReader::deliver(const KeyEvent& event) {
  KeyHook* hook = hook_.load(std::memory_order_acquire);
  const bool swallowed = hook != nullptr && hook->on_key(event);
  if (!swallowed && event.pressed && reaches_keyboard_buffer(event.key) && !discarding_) {
    // Behind the keys held, in order; a buffer that no one reads drops it.
    const bool queued = held_count_ == 0 && (keys_are_read_ ? keys_.push_or_ask_for_room(event.key)
                                                            : keys_.push(event.key));
    // A key that the hook passed on in spite of its word is dropped.
    if (!queued && keys_are_read_ && !held_keys_full()) {
      held_keys_[(held_first_ + held_count_) % held_keys_.size()] = event.key;
      ++held_count_;
    }
  }
  // Also after a swallowed key: the hook may have raised a control event.
  delivered_ = true;
}

// The program took a key from the full ring: the keys held go in while they
// fit.
void KeyboardReader::pass_held_keys() {
  bool passed = false;
  while (held_count_ > 0 && keys_.push_or_ask_for_room(held_keys_[held_first_])) {
    held_first_ = (held_first_ + 1) % held_keys_.size();
    --held_count_;
    passed = true;
  }
  if (passed) delivered_ = true;
}

// The program discarded the keys typed ahead: so are those held here and
// those the terminal has sent and holds for us. The key hook still sees
// each of them; only keys that come after are kept.
void KeyboardReader::drop_typed_ahead() {
  discarding_ = true;
  held_count_ = 0;
  int waiting = 0;
  if (!readable() || ::ioctl(input_fd_, FIONREAD, &waiting) != 0) waiting = 0;
  auto left = static_cast<std::size_t>(std::max(waiting, 0));
  for (;;) {
    feed_decoder();
    if (left == 0) break;
    const io::Result read =
        io::read_now(input_fd_, input_bytes_.data(), std::min(left, input_bytes_.size()));
    if (read.count == 0) break;
    input_start_ = 0;
    input_end_ = read.count;
    left -= read.count;
  }
  discarding_ = false;
}

// A reply ends the program's wait as a key event does: its wait for the
// answers looks again.
void KeyboardReader::take_reply(const TerminalReply& reply) {
  if (reply.kind == TerminalReply::Kind::kitty_flags) {
    if (!attributes_answered_) kitty_answered_ = true;
  } else if (reply.kind == TerminalReply::Kind::cursor_colour) {
    if (!attributes_answered_) cursor_colour_.assign(reply.text_view());
  } else {
    attributes_answered_ = true;
  }
  delivered_ = true;
}

}  // namespace quilby

#include "platform/terminal/keyboard_reader.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>

namespace quilby {
namespace {

using Milliseconds = std::chrono::milliseconds;

constexpr Milliseconds lone_escape_wait{30};

}  // namespace

KeyboardReader::KeyboardReader(int input_fd, bool keys_are_read, ControlEvents& events)
    : input_fd_(input_fd), keys_are_read_(keys_are_read), events_(events) {
  control_pipe_.open();
}

KeyboardReader::~KeyboardReader() {
  stop();
  control_pipe_.close();
}

// ---------------------------------------------------------- program's thread

void KeyboardReader::start(std::uint8_t erase) {
  if (!control_pipe_.is_open() || thread_.joinable()) return;
  control_pipe_.drain();
  decoder_ = KeyDecoder(erase);
  keyboard_open_ = true;
  escape_deadline_.reset();
  held_first_ = held_count_ = 0;
  input_start_ = input_end_ = 0;
  program_reads_.store(false);
  reader_off_.store(false);
  {
    std::lock_guard lock(reply_mutex_);
    kitty_answered_ = false;
    attributes_answered_ = false;
  }
  // The reader takes no signal: they all go to the program's thread, where
  // they break into its waits.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  thread_.start([](void* reader) { static_cast<KeyboardReader*>(reader)->run(); }, this);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void KeyboardReader::stop() {
  if (!thread_.joinable()) return;
  notify(ReaderControl::quit);
  thread_.join();
}

// A terminal with the kitty protocol answers its query before the device
// attributes that every terminal answers; one without it answers only the
// second. No answer at all is a terminal without it.
bool KeyboardReader::kitty_answered(std::chrono::milliseconds timeout) {
  std::lock_guard replies(reply_mutex_);
  reply_arrived_.wait_for(reply_mutex_, timeout, [this] { return attributes_answered_; });
  return kitty_answered_;
}

std::optional<Key> KeyboardReader::next_key() {
  bool made_room = false;
  const std::optional<Key> key = keys_.pop(made_room);
  if (made_room) notify(ReaderControl::room);
  return key;
}

void KeyboardReader::discard_keys() {
  discarding_.store(true, std::memory_order_release);
  keys_.clear();
  notify(ReaderControl::discard);
}

// The program's thread reads the terminal while it waits, so that a key
// ends its wait at once. It stops before it goes on with what it read, and
// tells the reader when the reader's poll left the terminal out, or when a
// lone ESC waits for its time. A reader whose poll still holds the terminal
// need not have woken at all (the bytes were gone before it ran): it takes
// new bytes as before, but it would not know of an ESC timer set here.
bool KeyboardReader::wait_reading_keys(int timeout_ms) {
  if (!keys_are_read_ || !reads_keyboard()) return false;
  const auto until = timeout_ms < 0 ? std::optional<Clock::time_point>{}
                                    : Clock::now() + Milliseconds(timeout_ms);
  const int wake_fd = io::wake_descriptor();
  keyboard_mutex_.lock();
  if (!reads_here()) {
    keyboard_mutex_.unlock();
    return false;
  }
  program_reads_.store(true, std::memory_order_seq_cst);
  program_turns_.fetch_add(1, std::memory_order_seq_cst);
  // What the reader left: keys held for room, bytes not decoded yet.
  pass_held_keys();
  feed_decoder();
  while (!delivered_ && keys_.empty() && takes_key_bytes() && !io::waiting_stopped()) {
    const int timeout = io::milliseconds_until(io::earliest(escape_deadline_, until), Clock::now());
    keyboard_mutex_.unlock();
    std::array<pollfd, 2> fds{{{input_fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}}};
    const int ready = ::poll(fds.data(), wake_fd >= 0 ? 2 : 1, timeout);
    keyboard_mutex_.lock();
    if (ready < 0) break;  // a signal: the caller acts on it
    if (fds[1].revents != 0 && io::rang_for_wake_up(io::Wake::take)) break;
    // A stop may have given the terminal back meanwhile.
    if (fds[0].revents != 0 && !reads_here()) break;
    if (fds[0].revents != 0) take_key_bytes();
    const Clock::time_point now = Clock::now();
    take_escape_timer(now);
    if (until && now >= *until) break;
  }
  delivered_ = false;
  program_reads_.store(false, std::memory_order_seq_cst);
  // A reader whose poll left the terminal out is told; so is one whose poll
  // began before this turn when a lone ESC read here waits for its time:
  // that poll knows nothing of the ESC's timer and may sleep past it.
  const bool tell_reader = reader_off_.load(std::memory_order_seq_cst) || escape_deadline_.has_value();
  keyboard_mutex_.unlock();
  if (tell_reader) notify(ReaderControl::read_keys);
  return true;
}

// -------------------------------------------------------------- the thread

void KeyboardReader::run() {
  for (;;) {
    const Ready ready = wait();
    if (ready.failed) return;
    if (ready.controls && !take_control_bytes()) return;
    // The terminal's bytes are still there unless the program's thread has
    // read it since the poll began.
    const bool keys = ready.keys && program_turns_.load(std::memory_order_seq_cst) == ready.turn;
    const Clock::time_point now = Clock::now();
    if (keys || (ready.escape && now >= *ready.escape)) {
      std::lock_guard lock(keyboard_mutex_);
      if (!program_reads_.load(std::memory_order_relaxed)) {
        if (keys && program_turns_.load(std::memory_order_relaxed) == ready.turn) take_key_bytes();
        take_escape_timer(now);
      }
      wake_program();
    }
    events_.on_time(now);
  }
}

// The program's thread is woken once for the key events of one turn of the
// loop (one read of the terminal, say), not after each: keys pressed
// together, such as the pause key and then the break key, are served in one
// poll of the control events.
void KeyboardReader::wake_program() {
  if (!delivered_) return;
  delivered_ = false;
  io::wake();
}

// Whether the program's thread reads the terminal, so that this poll leaves
// it out: either the program sees reader_off_ when it stops, and tells the
// reader, or this sees that it has stopped.
bool KeyboardReader::program_reads_keys() {
  if (!program_reads_.load(std::memory_order_seq_cst)) return false;
  reader_off_.store(true, std::memory_order_seq_cst);
  if (program_reads_.load(std::memory_order_seq_cst)) return true;
  reader_off_.store(false, std::memory_order_relaxed);
  return false;
}

// Until the control pipe or the terminal has bytes, or the next timer is
// due. While the terminal is given back, its keyboard is the shell's; while
// the keys read wait for room, the terminal keeps the rest; while the
// program's thread reads it, it is the program's, with the ESC timer.
KeyboardReader::Ready KeyboardReader::wait() {
  Ready ready;
  bool keys = false;
  if (!program_reads_keys()) {
    std::lock_guard lock(keyboard_mutex_);
    if (program_reads_.load(std::memory_order_relaxed)) {
      reader_off_.store(true, std::memory_order_seq_cst);  // seen when the program stops
    } else {
      keys = takes_key_bytes();
      ready.escape = escape_deadline_;
    }
    ready.turn = program_turns_.load(std::memory_order_relaxed);
  }
  const int timeout =
      io::milliseconds_until(io::earliest(ready.escape, events_.deadline()), Clock::now());
  std::array<pollfd, 2> fds{{{control_pipe_.read_end(), POLLIN, 0}, {input_fd_, POLLIN, 0}}};
  const nfds_t count = keys ? 2 : 1;
  const int polled = ::poll(fds.data(), count, timeout);
  reader_off_.store(false, std::memory_order_seq_cst);
  if (polled < 0 && errno != EINTR) return {.failed = true};
  ready.controls = (fds[0].revents & POLLIN) != 0;
  ready.keys = count == 2 && fds[1].revents != 0;
  return ready;
}

bool KeyboardReader::keyboard_readable() const {
  return input_fd_ >= 0 && keyboard_open_ && !events_.keyboard_given_back();
}

bool KeyboardReader::reads_here() const {
  return keyboard_readable() && !discarding_.load(std::memory_order_acquire);
}

bool KeyboardReader::takes_key_bytes() const {
  return keyboard_readable() && input_start_ == input_end_ && !held_keys_full();
}

bool KeyboardReader::take_control_bytes() {
  char controls[32];
  const std::size_t count = control_pipe_.receive(controls, sizeof controls);
  for (std::size_t i = 0; i < count; ++i) {
    const auto control = static_cast<ReaderControl>(controls[i]);
    switch (control) {
      case ReaderControl::quit:
        return false;
      case ReaderControl::room: {
        std::lock_guard lock(keyboard_mutex_);
        pass_held_keys();
        feed_decoder();
        arm_escape_timer();
        wake_program();
        break;
      }
      case ReaderControl::discard: {
        std::lock_guard lock(keyboard_mutex_);
        drop_typed_ahead();
        arm_escape_timer();
        wake_program();
        break;
      }
      case ReaderControl::read_keys:
        break;  // the next poll takes the terminal again
      case ReaderControl::stop: {
        // Giving the terminal back flushes its input: never between the
        // program's look at the keyboard and its read, which would then
        // wait for the next key with the signals it should act on.
        std::lock_guard lock(keyboard_mutex_);
        events_.on_control(control);
        break;
      }
      default:
        events_.on_control(control);
        break;
    }
  }
  events_.controls_taken();
  return true;
}

void KeyboardReader::take_key_bytes() {
  const io::Result read = io::read_now(input_fd_, input_bytes_.data(), input_bytes_.size());
  if (read.count > 0) {
    input_start_ = 0;
    input_end_ = read.count;
    feed_decoder();
    arm_escape_timer();
  } else if (!read.interrupted) {
    keyboard_open_ = false;  // the terminal hung up
  }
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
  if (decoder_.buffered() > 0 && !held_keys_full()) {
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
    if (held_keys_full() || input_start_ == input_end_) return;
    input_start_ += decoder_.push(input_bytes_.data() + input_start_, input_end_ - input_start_);
  }
}

// Takes every key and reply out of the decoder, until the keys wait for
// room; `forced` when nothing has followed the bytes for a while, so that a
// lone ESC is the Esc key.
void KeyboardReader::decode(bool forced) {
  while (!held_keys_full()) {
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
  if (!swallowed && event.pressed && reaches_keyboard_buffer(event.key) &&
      !discarding_.load(std::memory_order_acquire)) {
    // Behind the keys held, in order; a buffer that no one reads drops it.
    const bool queued = held_count_ == 0 && (keys_are_read_ ? keys_.push_or_ask_for_room(event.key)
                                                            : keys_.push(event.key));
    if (!queued && keys_are_read_) {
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
  held_count_ = 0;
  int waiting = 0;
  if (input_fd_ < 0 || ::ioctl(input_fd_, FIONREAD, &waiting) != 0) waiting = 0;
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
  discarding_.store(false, std::memory_order_release);
}

void KeyboardReader::take_reply(const TerminalReply& reply) {
  {
    std::lock_guard lock(reply_mutex_);
    if (reply.kind == TerminalReply::Kind::kitty_flags) {
      if (!attributes_answered_) kitty_answered_ = true;
    } else {
      attributes_answered_ = true;
    }
  }
  reply_arrived_.notify_all();
}

}  // namespace quilby

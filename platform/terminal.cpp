// The console on a Unix terminal.
//
// Two threads touch the terminal. The program's thread draws frames (show,
// bell) and waits for keys; the reader thread reads and decodes the keyboard,
// calls the key hook and fills the key ring, and acts on the job-control and
// resize signals, whose handlers only write a byte to the reader's control
// pipe. Everything written to the terminal goes through one mutex, so that a
// frame and a suspend never interleave; the keyboard path takes no lock.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/io.h"
#include "platform/key_decoder.h"
#include "platform/key_ring.h"
#include "platform/repaint_pacer.h"
#include "platform/terminal_renderer.h"

namespace quilby {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

constexpr Milliseconds reply_wait{200};
constexpr Milliseconds lone_escape_wait{30};
// How long after asking the process to stop the reader waits for SIGCONT
// before it takes the terminal back anyway: a stop that never came (an
// orphaned process group ignores it) must not leave the program undrawn.
constexpr Milliseconds stop_wait{200};
constexpr std::size_t key_ring_capacity = 256;  // a whole typed line fits
// Keys the key hook passed on while the ring was full, held in order by the
// reader, which takes no more bytes from the terminal while these are full:
// the terminal and the kernel hold the rest of a paste. Reading on past a
// full ring lets the key hook see the resume key of a pause taken then.
constexpr std::size_t held_keys_capacity = 32;

// What the control pipe carries: one byte per event for the reader thread.
constexpr char control_quit = 'q';
constexpr char control_resize = 'w';
constexpr char control_stop = 't';
constexpr char control_continue = 'c';
constexpr char control_room = 'k';     // the program took a key from a full ring
constexpr char control_discard = 'd';  // the program discarded the keys typed ahead

// The bytes that give the terminal back (after the kitty pop, when pushed):
// whole screen scrolls again, attributes reset, autowrap on, the cursor's
// shape reset, the Meta key's setting as it was before meta_take. The cursor
// is placed and shown after them.
constexpr std::string_view release_sequence = "\x1b[r\x1b[0m\x1b[?7h\x1b[0 q\x1b[?1036r";
// Cursor hidden while the program prints, autowrap off.
constexpr std::string_view take_sequence = "\x1b[?25l\x1b[?7l";
// xterm: the Meta (Alt) key sends ESC before the key instead of setting the
// eighth bit, which would type a character (Alt+A gave a). Its setting is
// saved first and put back by release_sequence; terminals without the mode
// ignore both.
constexpr std::string_view meta_take = "\x1b[?1036s\x1b[?1036h";
constexpr std::string_view protocol_query = "\x1b[?u\x1b[c";
// Flags 27: disambiguate, report event types, all keys as escape codes,
// associated text.
constexpr std::string_view kitty_push = "\x1b[>27u";
constexpr std::string_view kitty_pop = "\x1b[<u";

// The write end of the control pipe of the terminal taken over, for the
// signal handlers.
std::atomic<int> signal_pipe{-1};

void on_terminal_signal(int signal_number) {
  const int saved_errno = errno;
  const int fd = signal_pipe.load(std::memory_order_relaxed);
  char byte = control_resize;
  if (signal_number == SIGTSTP) byte = control_stop;
  if (signal_number == SIGCONT) byte = control_continue;
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);  // a full pipe has one already
  }
  errno = saved_errno;
}

constexpr std::array<int, 3> terminal_signals = {SIGWINCH, SIGTSTP, SIGCONT};

void install_handler(int signal_number, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = on_terminal_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a resize must not break into the program's reads
  sigaction(signal_number, &action, previous);
}

// A crash, and every other signal whose default action ends the process, is
// a way out too: the terminal is given back from the signal handler with
// what is async-signal-safe (write and tcsetattr), then the signal goes on
// to whoever had it before (the default action, or a sanitizer's report).
// A signal that the program's caller ignored is left alone.
constexpr std::array<int, 12> crash_signals = {SIGSEGV, SIGBUS,    SIGILL,  SIGFPE,
                                               SIGABRT, SIGQUIT,   SIGUSR1, SIGUSR2,
                                               SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
std::atomic<int> crash_fd{-1};
std::atomic<bool> crash_kitty{false};
termios crash_saved{};
std::array<struct sigaction, crash_signals.size()> crash_previous{};
std::array<bool, crash_signals.size()> crash_armed{};

// Writes what the terminal takes at once: a terminal that nobody reads must
// not keep the process from ending.
void write_if_taken(int fd, std::string_view bytes) {
  pollfd ready{fd, POLLOUT, 0};
  if (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT) != 0) {
    [[maybe_unused]] const ssize_t n = ::write(fd, bytes.data(), bytes.size());
  }
}

void on_crash(int signal_number) {
  const int fd = crash_fd.exchange(-1);
  if (fd >= 0) {
    if (crash_kitty.load()) write_if_taken(fd, kitty_pop);
    write_if_taken(fd, release_sequence);
    write_if_taken(fd, "\x1b[?25h\r\n");
    ::tcsetattr(fd, TCSANOW, &crash_saved);
  }
  for (std::size_t i = 0; i < crash_signals.size(); ++i) {
    if (crash_signals[i] == signal_number) sigaction(signal_number, &crash_previous[i], nullptr);
  }
  ::raise(signal_number);
}

void arm_crash_restore(int fd, const termios& saved) {
  crash_saved = saved;
  crash_kitty.store(false);
  crash_fd.store(fd);
  for (std::size_t i = 0; i < crash_signals.size(); ++i) {
    crash_armed[i] = sigaction(crash_signals[i], nullptr, &crash_previous[i]) == 0 &&
                     crash_previous[i].sa_handler != SIG_IGN;
    if (!crash_armed[i]) continue;
    struct sigaction action {};
    action.sa_handler = on_crash;
    sigemptyset(&action.sa_mask);
    sigaction(crash_signals[i], &action, nullptr);
  }
}

void disarm_crash_restore() {
  if (crash_fd.exchange(-1) < 0) return;
  for (std::size_t i = 0; i < crash_signals.size(); ++i) {
    if (crash_armed[i]) sigaction(crash_signals[i], &crash_previous[i], nullptr);
  }
}

bool make_pipe(std::array<int, 2>& ends) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  for (const int fd : fds) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  ends = {fds[0], fds[1]};
  return true;
}

void drain(int fd) {
  char bytes[64];
  while (::read(fd, bytes, sizeof bytes) > 0) {
  }
}

void close_pipe(std::array<int, 2>& ends) {
  for (int& fd : ends) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

// Raw mode: every key byte as it comes, no echo, no signal keys, no flow
// control, no carriage return translation. Output processing stays as it
// was: the frames hold no line feed, and a diagnostic still reads well.
termios raw_mode(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  // The reader polls first, so a read has at least one byte and takes all
  // that are there.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

class PosixTerminal final : public Terminal {
 public:
  PosixTerminal(int output_fd, int input_fd, bool owns_output, bool owns_input,
                bool keys_are_read)
      : output_fd_(output_fd),
        input_fd_(input_fd),
        owns_output_(owns_output),
        owns_input_(owns_input),
        keys_are_read_(keys_are_read) {
    if (!make_pipe(control_pipe_)) control_pipe_ = {-1, -1};
  }

  ~PosixTerminal() override {
    restore();
    close_pipe(control_pipe_);
    if (owns_input_ && input_fd_ != output_fd_) ::close(input_fd_);
    if (owns_output_) ::close(output_fd_);
  }

  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  void take_over() override;
  void restore() override;
  bool show(const ScreenGrid& grid) override;
  bool bell() override;

  void set_key_hook(KeyHook* hook) override { hook_.store(hook, std::memory_order_release); }
  std::optional<Key> next_key() override {
    bool made_room = false;
    const std::optional<Key> key = keys_.pop(made_room);
    if (made_room) notify_reader(control_room);
    return key;
  }
  void wait_for_key(int timeout_ms) override;
  void wait_for_control_event() override { wait_for_wake_up(-1); }
  void discard_keys() override {
    // Also the keys that the reader holds, and those the terminal still
    // holds for it: the reader drops them.
    discarding_.store(true, std::memory_order_release);
    keys_.clear();
    notify_reader(control_discard);
  }

 private:
  // Reader thread.
  void read_keyboard();
  void feed_keyboard();
  void decode(bool forced);
  void deliver(const KeyEvent& event);
  void pass_held_keys();
  void drop_typed_ahead();
  bool held_keys_full() const { return held_count_ == held_keys_.size(); }
  void take_reply(const TerminalReply& reply);
  void suspend();
  void resume();
  void repaint_after_resize();
  void update_size_now() {
    std::lock_guard lock(output_mutex_);
    update_size();
  }

  // Under output_mutex_.
  bool send(std::string_view bytes, io::Wake wake = io::Wake::take);
  void append_release(std::string& out) const;
  void repaint();
  // A terminal that is not our controlling terminal has no foreground to
  // lose.
  bool in_foreground() const {
    const pid_t group = ::tcgetpgrp(output_fd_);
    return group < 0 || group == ::getpgrp();
  }
  void update_size();

  void wake_program() { io::wake(); }
  void wait_for_wake_up(int timeout_ms);
  void notify_reader(char control) {
    [[maybe_unused]] const ssize_t n = ::write(control_pipe_[1], &control, 1);
  }
  void start_reader();
  void stop_reader();

  const int output_fd_;
  const int input_fd_;  // -1: no keyboard
  const bool owns_output_;
  const bool owns_input_;
  // The program reads the keyboard buffer (standard input is the terminal):
  // a full buffer holds the keyboard up. Otherwise no one takes the keys
  // from it, and a key that finds it full is dropped.
  const bool keys_are_read_;
  std::array<int, 2> control_pipe_{-1, -1};  // signals and shutdown, to the reader

  // The program's thread only.
  bool taken_ = false;
  termios saved_{};
  termios raw_{};
  std::array<struct sigaction, terminal_signals.size()> previous_actions_{};
  std::thread reader_;

  // The keyboard.
  std::atomic<KeyHook*> hook_{nullptr};
  KeyRing<key_ring_capacity> keys_;
  KeyDecoder decoder_;  // the reader thread's
  std::atomic<bool> discarding_{false};  // keys passed on now are dropped
  // The reader's: keys waiting for room in the ring, and the bytes read from
  // the terminal that the decoder has not taken yet.
  std::array<Key, held_keys_capacity> held_keys_{};
  std::size_t held_first_ = 0;
  std::size_t held_count_ = 0;
  std::array<std::uint8_t, 256> input_bytes_{};
  std::size_t input_start_ = 0;
  std::size_t input_end_ = 0;

  // The answers to the protocol query, from the reader to take_over().
  std::mutex reply_mutex_;
  std::condition_variable reply_arrived_;
  bool kitty_answered_ = false;
  bool attributes_answered_ = false;

  // What is drawn, and the terminal modes; under output_mutex_.
  std::mutex output_mutex_;
  TerminalRenderer renderer_;
  ScreenGrid latest_{};
  bool has_latest_ = false;
  std::string frame_;
  // What the terminal did not take yet: a wake-up broke into the wait. It
  // goes before anything else.
  std::string unsent_;
  std::atomic<bool> has_unsent_{false};
  bool kitty_enabled_ = false;  // the terminal speaks the kitty protocol
  bool suspended_ = false;      // given back for a stop of the process
};

void PosixTerminal::take_over() {
  if (taken_) return;
  if (::tcgetattr(output_fd_, &saved_) != 0) return;
  raw_ = raw_mode(saved_);
  arm_crash_restore(output_fd_, saved_);
  ::tcsetattr(output_fd_, TCSADRAIN, &raw_);
  taken_ = true;

  const cc_t erase = saved_.c_cc[VERASE];
  decoder_ = KeyDecoder(erase != 0 && erase != _POSIX_VDISABLE ? erase : 127);
  kitty_answered_ = false;
  attributes_answered_ = false;
  {
    std::lock_guard lock(output_mutex_);
    suspended_ = false;
    kitty_enabled_ = false;
    update_size();
    renderer_.invalidate();
  }

  signal_pipe.store(control_pipe_[1]);
  for (std::size_t i = 0; i < terminal_signals.size(); ++i) {
    install_handler(terminal_signals[i], &previous_actions_[i]);
    // Started without job control: the stop signal stays ignored.
    if (terminal_signals[i] == SIGTSTP && previous_actions_[i].sa_handler == SIG_IGN) {
      sigaction(SIGTSTP, &previous_actions_[i], nullptr);
    }
  }
  if (control_pipe_[0] >= 0) start_reader();
  const bool keyboard = input_fd_ >= 0 && reader_.joinable();
  {
    std::lock_guard lock(output_mutex_);
    frame_.assign(take_sequence);
    frame_ += meta_take;
    if (keyboard) frame_ += protocol_query;
    send(frame_);
  }
  if (!keyboard) return;
  // A terminal with the kitty protocol answers its query before the device
  // attributes that every terminal answers; one without it answers only the
  // second. No answer at all is a terminal without it.
  bool kitty = false;
  {
    std::unique_lock replies(reply_mutex_);
    reply_arrived_.wait_for(replies, reply_wait, [this] { return attributes_answered_; });
    kitty = kitty_answered_;
  }
  if (kitty) {
    std::lock_guard lock(output_mutex_);
    kitty_enabled_ = true;
    crash_kitty.store(true);
    if (!suspended_) send(kitty_push);
  }
}

void PosixTerminal::restore() {
  if (!taken_) return;
  taken_ = false;
  disarm_crash_restore();
  stop_reader();
  for (std::size_t i = 0; i < terminal_signals.size(); ++i) {
    sigaction(terminal_signals[i], &previous_actions_[i], nullptr);
  }
  signal_pipe.store(-1);

  std::lock_guard lock(output_mutex_);
  if (!suspended_) {
    frame_.clear();
    append_release(frame_);
    // Only an end signal stops the wait for a terminal that takes nothing.
    bool sent = send(frame_);
    while (!sent && !io::waiting_stopped()) sent = send({});
    if (sent) {
      // TCSAFLUSH: key bytes still on their way (a release report) must
      // not reach the shell.
      ::tcsetattr(output_fd_, TCSAFLUSH, &saved_);
    } else {
      // A terminal that nobody reads would keep the drain waiting.
      ::tcflush(output_fd_, TCIFLUSH);
      ::tcsetattr(output_fd_, TCSANOW, &saved_);
    }
  }
  unsent_.clear();
  has_unsent_.store(false);
  suspended_ = false;
  kitty_enabled_ = false;
}

void PosixTerminal::append_release(std::string& out) const {
  if (kitty_enabled_) out += kitty_pop;
  out += release_sequence;
  // Leave the cursor where the program's cursor stands.
  if (renderer_.cursor_row() > 0 && renderer_.cursor_column() > 0) {
    out += "\x1b[";
    out += std::to_string(renderer_.cursor_row());
    out += ';';
    out += std::to_string(renderer_.cursor_column());
    out += 'H';
  }
  out += "\x1b[?25h";
}

bool PosixTerminal::show(const ScreenGrid& grid) {
  std::lock_guard lock(output_mutex_);
  latest_ = grid;
  has_latest_ = true;
  if (!taken_ || suspended_) return true;
  frame_.clear();
  renderer_.render(grid, frame_);
  return send(frame_);
}

bool PosixTerminal::bell() {
  // Every frame is written as soon as it is made, so the bell follows what
  // was last shown.
  std::lock_guard lock(output_mutex_);
  if (suspended_) return true;
  return send("\a");
}

// Sends what waits from before, then `bytes`. A terminal that went away
// takes nothing more: screen output cannot fail, so there is no error.
bool PosixTerminal::send(std::string_view bytes, io::Wake wake) {
  if (!unsent_.empty()) {
    unsent_ += bytes;
    bytes = unsent_;
  }
  const io::Result result = io::write(output_fd_, bytes.data(), bytes.size(), true, wake);
  if (!result.interrupted || result.error != 0) {
    unsent_.clear();
    has_unsent_.store(false);
    return true;
  }
  if (unsent_.empty()) {
    unsent_.assign(bytes.substr(result.count));
  } else {
    unsent_.erase(0, result.count);
  }
  has_unsent_.store(true);
  return false;
}

void PosixTerminal::wait_for_key(int timeout_ms) {
  if (keys_.empty()) wait_for_wake_up(timeout_ms);
}

// The reader writes a wake-up after every key event, and so do the signals
// the program acts on. Bytes the terminal did not take yet go on as soon as
// it takes more.
void PosixTerminal::wait_for_wake_up(int timeout_ms) {
  const bool unsent = has_unsent_.load();
  if (!io::wait(unsent ? output_fd_ : -1, POLLOUT, timeout_ms) && unsent) {
    std::lock_guard lock(output_mutex_);
    if (!suspended_) send({});
  }
}

void PosixTerminal::update_size() {
  winsize size{};
  if (::ioctl(output_fd_, TIOCGWINSZ, &size) == 0) {
    renderer_.set_terminal_size(size.ws_row, size.ws_col);
  } else {
    renderer_.set_terminal_size(0, 0);
  }
}

void PosixTerminal::repaint() {
  renderer_.invalidate();
  if (!has_latest_) return;
  frame_.clear();
  renderer_.render(latest_, frame_);
  send(frame_, io::Wake::leave);
}

// ------------------------------------------------------------ reader thread

void PosixTerminal::start_reader() {
  drain(control_pipe_[0]);
  held_count_ = 0;
  input_start_ = input_end_ = 0;
  // The reader takes no signal: they all go to the program's thread, where
  // they break into its waits.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  reader_ = std::thread([this] { read_keyboard(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void PosixTerminal::stop_reader() {
  if (!reader_.joinable()) return;
  const char byte = control_quit;
  [[maybe_unused]] const ssize_t n = ::write(control_pipe_[1], &byte, 1);
  if (reader_.get_id() == std::this_thread::get_id()) {
    reader_.detach();  // the key hook ended the process; the thread ends with it
  } else {
    reader_.join();
  }
}

void PosixTerminal::read_keyboard() {
  bool keyboard_open = true;
  bool suspended = false;  // the reader's own copy of suspended_
  std::optional<Clock::time_point> escape_deadline;  // bytes wait for more
  std::optional<Clock::time_point> stop_deadline;    // asked to stop, not yet continued
  RepaintPacer pacer;  // resizes repaint at most once per frame time
  const auto wait_for_more = [&] {
    if (decoder_.buffered() > 0 && !held_keys_full()) {
      escape_deadline = Clock::now() + lone_escape_wait;
    } else {
      escape_deadline.reset();
    }
  };

  for (;;) {
    int timeout = -1;
    const auto now = Clock::now();
    for (const auto& deadline : {escape_deadline, stop_deadline, pacer.deadline()}) {
      if (!deadline) continue;
      const auto left = std::chrono::ceil<Milliseconds>(*deadline - now).count();
      const int left_ms = left < 0 ? 0 : static_cast<int>(left);
      timeout = timeout < 0 ? left_ms : std::min(timeout, left_ms);
    }
    std::array<pollfd, 2> fds{{{control_pipe_[0], POLLIN, 0}, {input_fd_, POLLIN, 0}}};
    // While the terminal is given back, the keyboard is the shell's; while
    // the keys read wait for room, the terminal keeps the rest.
    const bool take_bytes = input_start_ == input_end_ && !held_keys_full();
    const nfds_t count = input_fd_ >= 0 && keyboard_open && !suspended && take_bytes ? 2 : 1;
    if (::poll(fds.data(), count, timeout) < 0 && errno != EINTR) return;

    if ((fds[0].revents & POLLIN) != 0) {
      char controls[32];
      const ssize_t n = ::read(control_pipe_[0], controls, sizeof controls);
      bool resized = false;  // one repaint for all the resizes read at once
      for (ssize_t i = 0; i < n; ++i) {
        switch (controls[i]) {
          case control_quit:
            return;
          case control_resize:
            resized = true;
            break;
          case control_stop:
            if (!suspended) {
              suspend();
              suspended = true;
              stop_deadline = Clock::now() + stop_wait;
            }
            break;
          case control_continue:
            resume();
            suspended = suspended_;
            if (!suspended) stop_deadline.reset();
            break;
          case control_room:
            pass_held_keys();
            feed_keyboard();
            wait_for_more();
            break;
          case control_discard:
            drop_typed_ahead();
            wait_for_more();
            break;
          default:
            break;
        }
      }
      if (resized) {
        // The size is taken at once, so that the program's next frame fits
        // the terminal; the repaint is paced.
        update_size_now();
        if (pacer.resized(Clock::now())) repaint_after_resize();
      }
    }

    if (count == 2 && fds[1].revents != 0) {
      const ssize_t n = ::read(input_fd_, input_bytes_.data(), input_bytes_.size());
      if (n > 0) {
        input_start_ = 0;
        input_end_ = static_cast<std::size_t>(n);
        feed_keyboard();
        wait_for_more();
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        keyboard_open = false;  // the terminal hung up
      }
    }

    const auto after = Clock::now();
    if (pacer.due(after)) repaint_after_resize();
    if (escape_deadline && after >= *escape_deadline) {
      decode(true);
      escape_deadline.reset();
    }
    if (stop_deadline && after >= *stop_deadline) {
      // The stop did not come, or we were continued before the reader saw
      // it: take the terminal back (when in the foreground).
      stop_deadline.reset();
      resume();
      suspended = suspended_;
    }
  }
}

// Gives the decoder the bytes read, and takes out every key and reply,
// until all are taken or the keys wait for room.
void PosixTerminal::feed_keyboard() {
  for (;;) {
    decode(false);
    if (held_keys_full() || input_start_ == input_end_) return;
    input_start_ += decoder_.push(input_bytes_.data() + input_start_, input_end_ - input_start_);
  }
}

// Takes every key and reply out of the decoder, until the keys wait for
// room; `forced` when nothing has followed the bytes for a while, so that a
// lone ESC is the Esc key.
void PosixTerminal::decode(bool forced) {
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

void PosixTerminal::deliver(const KeyEvent& event) {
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
  wake_program();
}

// The program took a key from the full ring: the keys held go in while they
// fit.
void PosixTerminal::pass_held_keys() {
  bool passed = false;
  while (held_count_ > 0 && keys_.push_or_ask_for_room(held_keys_[held_first_])) {
    held_first_ = (held_first_ + 1) % held_keys_.size();
    --held_count_;
    passed = true;
  }
  if (passed) wake_program();
}

// The program discarded the keys typed ahead: so are those held here and
// those the terminal has sent and holds for us. The key hook still sees
// each of them; only keys that come after are kept.
void PosixTerminal::drop_typed_ahead() {
  held_count_ = 0;
  int waiting = 0;
  if (input_fd_ < 0 || ::ioctl(input_fd_, FIONREAD, &waiting) != 0) waiting = 0;
  auto left = static_cast<std::size_t>(std::max(waiting, 0));
  for (;;) {
    feed_keyboard();
    if (left == 0) break;
    const ssize_t n = ::read(input_fd_, input_bytes_.data(), std::min(left, input_bytes_.size()));
    if (n <= 0) break;
    input_start_ = 0;
    input_end_ = static_cast<std::size_t>(n);
    left -= static_cast<std::size_t>(n);
  }
  discarding_.store(false, std::memory_order_release);
}

void PosixTerminal::take_reply(const TerminalReply& reply) {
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

// SIGTSTP: give the terminal back as at the end, then stop as the signal
// would have stopped us. SIGCONT brings us back.
void PosixTerminal::suspend() {
  {
    std::lock_guard lock(output_mutex_);
    if (suspended_) return;
    frame_.clear();
    append_release(frame_);
    send(frame_, io::Wake::leave);
    // The terminal is the shell's now; everything is repainted on resuming.
    unsent_.clear();
    has_unsent_.store(false);
    ::tcsetattr(output_fd_, TCSAFLUSH, &saved_);
    suspended_ = true;
  }
  // This thread blocks every signal, so the stop lands on the program's
  // thread and stops the whole process there.
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
  ::kill(::getpid(), SIGTSTP);
}

// SIGCONT (or a stop that did not come): raw mode again, the protocol pushed
// again, and everything repainted. In the background the terminal is the
// shell's; the next SIGCONT, from `fg`, brings us back.
void PosixTerminal::resume() {
  std::lock_guard lock(output_mutex_);
  if (!in_foreground()) return;
  // Whoever had the terminal meanwhile may have changed its modes.
  ::tcsetattr(output_fd_, TCSADRAIN, &raw_);
  frame_.clear();
  frame_ += take_sequence;
  // Only a terminal that was given back has the Meta setting to save again.
  if (suspended_) frame_ += meta_take;
  if (suspended_ && kitty_enabled_) frame_ += kitty_push;
  send(frame_, io::Wake::leave);
  if (suspended_) install_handler(SIGTSTP, nullptr);
  suspended_ = false;
  update_size();
  repaint();
}

void PosixTerminal::repaint_after_resize() {
  std::lock_guard lock(output_mutex_);
  update_size();
  if (!suspended_) repaint();
}

// Whether `fd` is a terminal that may be read (O_RDONLY) or written
// (O_WRONLY).
bool opened_for(int fd, int access) {
  if (::isatty(fd) != 1) return false;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  const int mode = flags & O_ACCMODE;
  return mode == O_RDWR || mode == access;
}

}  // namespace

std::unique_ptr<Terminal> Terminal::open(bool input_is_terminal, bool output_is_terminal) {
  if (!input_is_terminal && !output_is_terminal) return nullptr;
  int output_fd = STDOUT_FILENO;
  bool owns_output = false;
  if (!output_is_terminal) {
    output_fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    owns_output = output_fd >= 0;
    // Without a controlling terminal, standard input itself, when it was
    // opened for writing too.
    if (output_fd < 0 && opened_for(STDIN_FILENO, O_WRONLY)) output_fd = STDIN_FILENO;
    if (output_fd < 0) return nullptr;
  }
  // The keyboard is the same terminal: standard input when it is the
  // terminal, else the terminal itself, so that the control keys still work
  // while the typed lines come from a file.
  int input_fd = STDIN_FILENO;
  bool owns_input = false;
  if (!input_is_terminal) {
    input_fd = ::open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
    owns_input = input_fd >= 0;
    if (input_fd < 0 && opened_for(STDOUT_FILENO, O_RDONLY)) input_fd = STDOUT_FILENO;
  }
  return std::make_unique<PosixTerminal>(output_fd, input_fd, owns_output, owns_input,
                                         input_is_terminal);
}

}  // namespace quilby

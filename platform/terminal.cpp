// The console on a Unix terminal, as a resource: raw mode taken with the
// saved settings and given back by one restore that every way out of the
// process reaches (a crash and the signals that end the process too), the
// sequences that set the terminal's modes, and every frame written.
//
// Two threads touch the terminal. The program's thread draws frames (show,
// bell) and waits for keys; the keyboard reader's thread reads the keyboard
// and acts on job control (job_control.h), which gives the terminal back and
// takes it again through this class. Everything written to the terminal
// goes through one mutex, so that a frame and a suspend never interleave.
// The keyboard's reads take the keyboard's own lock (keyboard_reader.h),
// never this one; a suspend takes this one inside the keyboard's, and
// nothing takes the keyboard's lock inside this one.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/byte_string.h"
#include "platform/io.h"
#include "platform/job_control.h"
#include "platform/keyboard_reader.h"
#include "platform/posix_thread.h"
#include "platform/terminal_renderer.h"
#include "platform/terminal_sequences.h"

namespace quilby {
namespace {

constexpr std::chrono::milliseconds reply_wait{200};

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

// What a crash gives back, the kitty keyboard pop first when it was pushed.
// Where the program's cursor stood is not known there: a new line.
constexpr std::string_view crash_release =
    sequence::joined<sequence::release, sequence::cursor_show, sequence::line_end>;
constexpr std::string_view crash_kitty_release =
    sequence::joined<sequence::kitty_flags_pop, sequence::release, sequence::cursor_show,
                     sequence::line_end>;

// Written only as far as the terminal takes it at once: a terminal that
// nobody reads must not keep the process from ending.
void write_now(int fd, std::string_view bytes) { io::write_now(fd, bytes.data(), bytes.size()); }

void on_crash(int signal_number) {
  const int fd = crash_fd.exchange(-1);
  if (fd >= 0) {
    write_now(fd, crash_kitty.load() ? crash_kitty_release : crash_release);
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

// The byte of the Backspace key: the terminal's erase character.
std::uint8_t erase_character(const termios& saved) {
  const cc_t erase = saved.c_cc[VERASE];
  return erase != 0 && erase != _POSIX_VDISABLE ? erase : 127;
}

class PosixTerminal final : public Terminal, private StoppableTerminal {
 public:
  PosixTerminal(int output_fd, int input_fd, bool owns_output, bool owns_input,
                bool keys_are_read)
      : output_fd_(output_fd),
        input_fd_(input_fd),
        owns_output_(owns_output),
        owns_input_(owns_input),
        jobs_(*this),
        reader_(input_fd, keys_are_read, jobs_) {}

  ~PosixTerminal() override {
    restore();
    if (owns_input_ && input_fd_ != output_fd_) ::close(input_fd_);
    if (owns_output_) ::close(output_fd_);
  }

  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  void take_over() override;
  void restore() override;
  bool show(const ScreenGrid& grid) override;
  bool bell() override;

  void set_key_hook(KeyHook* hook) override { reader_.set_key_hook(hook); }
  std::optional<Key> next_key() override { return reader_.next_key(); }
  // The keys are read on this thread while it waits for one, unless the
  // terminal has output to take first or the reader must read them.
  void wait_for_key(int timeout_ms) override {
    if (reader_.has_keys()) return;
    if (!has_unsent_.load() && reader_.wait_reading_keys(timeout_ms)) return;
    wait_for_wake_up(timeout_ms);
  }
  void wait_for_control_event() override { wait_for_wake_up(-1); }
  void discard_keys() override { reader_.discard_keys(); }

 private:
  // Job control's, on the reader thread.
  bool give_back_for_stop() override;
  bool take_back() override;
  void take_size() override {
    std::lock_guard lock(output_mutex_);
    update_size();
  }
  void repaint() override {
    std::lock_guard lock(output_mutex_);
    update_size();
    if (!suspended_) repaint_latest();
  }

  // Under output_mutex_.
  bool send(std::string_view bytes, io::Wake wake = io::Wake::take);
  void append_release(ByteString& out) const;
  void repaint_latest();
  // A terminal that is not our controlling terminal has no foreground to
  // lose.
  bool in_foreground() const {
    const pid_t group = ::tcgetpgrp(output_fd_);
    return group < 0 || group == ::getpgrp();
  }
  void update_size();

  void wait_for_wake_up(int timeout_ms);

  const int output_fd_;
  const int input_fd_;  // -1: no keyboard
  const bool owns_output_;
  const bool owns_input_;

  // The program's thread only.
  bool taken_ = false;
  termios saved_{};
  termios raw_{};

  JobControl jobs_;
  KeyboardReader reader_;

  // What is drawn, and the terminal modes; under output_mutex_.
  Mutex output_mutex_;
  TerminalRenderer renderer_;
  ScreenGrid latest_{};
  bool has_latest_ = false;
  ByteString frame_;
  // What the terminal did not take yet: a wake-up broke into the wait. It
  // goes before anything else.
  ByteString unsent_;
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
  {
    std::lock_guard lock(output_mutex_);
    suspended_ = false;
    kitty_enabled_ = false;
    update_size();
    renderer_.invalidate();
  }

  jobs_.install(reader_.control_pipe());
  reader_.start(erase_character(saved_));
  const bool keyboard = reader_.reads_keyboard();
  {
    std::lock_guard lock(output_mutex_);
    frame_.assign(sequence::take);
    frame_ += sequence::meta_take;
    if (keyboard) frame_ += sequence::protocol_query;
    send(frame_);
  }
  if (!keyboard || !reader_.kitty_answered(reply_wait)) return;
  std::lock_guard lock(output_mutex_);
  kitty_enabled_ = true;
  crash_kitty.store(true);
  if (!suspended_) send(sequence::kitty_flags_push);
}

void PosixTerminal::restore() {
  if (!taken_) return;
  taken_ = false;
  disarm_crash_restore();
  reader_.stop();
  jobs_.uninstall();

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

void PosixTerminal::append_release(ByteString& out) const {
  if (kitty_enabled_) out += sequence::kitty_flags_pop;
  out += sequence::release;
  // Leave the cursor where the program's cursor stands.
  if (renderer_.cursor_row() > 0 && renderer_.cursor_column() > 0) {
    sequence::append_cursor_address(out, renderer_.cursor_row(), renderer_.cursor_column());
  }
  out += sequence::cursor_show;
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
  return send(sequence::bell);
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

// The reader wakes the program once for the key events of each read of the
// terminal, unless the program's thread read it itself; so do the signals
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

void PosixTerminal::repaint_latest() {
  renderer_.invalidate();
  if (!has_latest_) return;
  frame_.clear();
  renderer_.render(latest_, frame_);
  send(frame_, io::Wake::leave);
}

// For a stop: given back as at the end. The terminal is the shell's now;
// everything is repainted on taking it back.
bool PosixTerminal::give_back_for_stop() {
  std::lock_guard lock(output_mutex_);
  if (suspended_) return false;
  frame_.clear();
  append_release(frame_);
  send(frame_, io::Wake::leave);
  unsent_.clear();
  has_unsent_.store(false);
  ::tcsetattr(output_fd_, TCSAFLUSH, &saved_);
  suspended_ = true;
  return true;
}

bool PosixTerminal::take_back() {
  std::lock_guard lock(output_mutex_);
  if (!in_foreground()) return false;
  // Whoever had the terminal meanwhile may have changed its modes.
  ::tcsetattr(output_fd_, TCSADRAIN, &raw_);
  frame_.assign(sequence::take);
  // Only a terminal that was given back has the Meta setting to save again.
  if (suspended_) frame_ += sequence::meta_take;
  if (suspended_ && kitty_enabled_) frame_ += sequence::kitty_flags_push;
  send(frame_, io::Wake::leave);
  suspended_ = false;
  // A frame of the program before the repaint draws everything.
  renderer_.invalidate();
  return true;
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

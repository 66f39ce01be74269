#include "platform/posix_platform.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <atomic>
#include <cstring>

extern char** environ;

namespace quilby {

namespace {

constexpr const char* default_printer = "/dev/lp0";

// The key hook that the signal handlers report to; set once at start.
std::atomic<KeyHook*> signal_hook{nullptr};

void on_interrupt(int) {
  if (KeyHook* hook = signal_hook.load()) hook->on_break_signal();
}

void on_end(int signal_number) {
  if (KeyHook* hook = signal_hook.load()) hook->on_end_signal(signal_number);
}

void install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocked read or write returns to the program
  sigaction(signal_number, &action, nullptr);
}

// Writes all of `count` bytes unless a failure stops it.
WriteResult write_all(int fd, const std::uint8_t* bytes, std::size_t count) {
  std::size_t written = 0;
  while (written < count) {
    const ssize_t n = ::write(fd, bytes + written, count - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return {written, n < 0 ? errno : EIO};
    }
  }
  return {written, 0};
}

}  // namespace

PosixPlatform::PosixPlatform()
    : input_console_(::isatty(STDIN_FILENO) == 1), output_console_(::isatty(STDOUT_FILENO) == 1) {
  // A write to a pipe whose reader has gone fails with EPIPE instead.
  signal(SIGPIPE, SIG_IGN);
  terminal_ = Terminal::open(input_console_, output_console_);
}

PosixPlatform::~PosixPlatform() { restore_console(); }

void PosixPlatform::show(const ScreenGrid& grid) {
  if (terminal_) terminal_->show(grid);
}

void PosixPlatform::bell() {
  if (terminal_) terminal_->bell();
}

void PosixPlatform::set_key_hook(KeyHook* hook) {
  signal_hook.store(hook);
  install(SIGINT, on_interrupt);
  install(SIGTERM, on_end);
  install(SIGHUP, on_end);
  if (terminal_) terminal_->set_key_hook(hook);
}

std::optional<Key> PosixPlatform::next_key() {
  return terminal_ ? terminal_->next_key() : std::nullopt;
}

void PosixPlatform::wait_for_key(int milliseconds) {
  if (terminal_) {
    terminal_->wait_for_key(milliseconds);
  } else {
    ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
  }
}

void PosixPlatform::discard_keys() {
  if (terminal_) terminal_->discard_keys();
}

Platform::ReadResult PosixPlatform::read_input(std::uint8_t* buffer, std::size_t capacity) {
  // A key event on the terminal breaks into the wait as a signal does, so
  // that the break key works while a pipe has nothing to give.
  if (terminal_ && !terminal_->wait_readable(STDIN_FILENO)) return {0, true};
  const ssize_t n = ::read(STDIN_FILENO, buffer, capacity);
  if (n > 0) return {static_cast<std::size_t>(n), false};
  return {0, n < 0 && errno == EINTR};
}

WriteResult PosixPlatform::write_output(const std::uint8_t* bytes, std::size_t count) {
  return write_all(STDOUT_FILENO, bytes, count);
}

WriteResult PosixPlatform::write_printer(const std::uint8_t* bytes, std::size_t count) {
  if (printer_fd_ < 0 && printer_error_ == 0) {
    // The printer is opened at its first byte: the named file, appended to
    // and created when missing, or the printer device.
    const char* named = std::getenv("QUILBY_PRINTER");
    printer_fd_ = named != nullptr && *named != '\0'
                      ? ::open(named, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644)
                      : ::open(default_printer, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (printer_fd_ < 0) printer_error_ = errno;
  }
  if (printer_fd_ < 0) return {0, printer_error_};
  return write_all(printer_fd_, bytes, count);
}

std::optional<std::string_view> PosixPlatform::environment(std::string_view name_and_equals) const {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with(name_and_equals)) return text.substr(name_and_equals.size());
  }
  return std::nullopt;
}

void PosixPlatform::take_over_console() {
  if (terminal_) terminal_->take_over();
}

void PosixPlatform::restore_console() {
  if (terminal_) terminal_->restore();
}

void PosixPlatform::exit_process(int status) {
  restore_console();
  // Without running destructors of statics: the keyboard thread may still
  // be reading.
  std::_Exit(status);
}

}  // namespace quilby

#include "platform/posix/posix_devices.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <atomic>

#include "platform/byte_string.h"
#include "platform/posix/io.h"

extern char** environ;

namespace quilby {

namespace {

constexpr const char* default_printer = "/dev/lp0";

// The key hook that the signal handlers report to; set once at start.
std::atomic<KeyHook*> signal_hook{nullptr};

void on_interrupt(int) {
  if (KeyHook* hook = signal_hook.load()) hook->on_break_signal();
  io::wake();
}

void on_end(int signal_number) {
  if (KeyHook* hook = signal_hook.load()) hook->on_end_signal(signal_number);
  // The program ends: what it still writes goes only as far as the device
  // takes it at once.
  io::stop_waiting();
  io::wake();
}

// A signal that whoever started the program set to be ignored stays
// ignored (nohup's hang-up, a background job's interrupt).
void install(int signal_number, void (*handler)(int)) {
  struct sigaction previous {};
  if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocked read or write returns to the program
  sigaction(signal_number, &action, nullptr);
}

// A closed standard descriptor would be taken by the first file the
// program opens (the terminal, the printer), and its stream would reach
// that file. Each closed one is held by the root directory, read-only: a
// read of it fails (EISDIR), a write fails (EBADF), and it is no terminal.
bool hold_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int held = ::open("/", O_RDONLY | O_DIRECTORY);
    if (held < 0) return false;
    if (held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
  return true;
}

// What start-up asks of a standard stream, from one look at it.
struct StreamKind {
  bool terminal = false;
  bool may_wait = false;
};

StreamKind look_at(int fd) {
  struct stat status {};
  // A descriptor that cannot be looked at fails at its first use.
  if (::fstat(fd, &status) != 0) return {};
  const bool may_wait = io::may_wait(status);
  // Only a character device other than /dev/null can be a terminal: a
  // file, a pipe or /dev/null is asked nothing more.
  return {.terminal = S_ISCHR(status.st_mode) && may_wait && ::isatty(fd) == 1, .may_wait = may_wait};
}

// Whether `fd` may be written: opened write-only or for both.
bool opened_for_writing(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ((flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR);
}

}  // namespace

PosixDevices::PosixDevices() : held_(hold_closed_standard_descriptors()) {
  const StreamKind input = look_at(STDIN_FILENO);
  const StreamKind output = look_at(STDOUT_FILENO);
  input_terminal_ = input.terminal;
  // A terminal that standard output cannot write is no console: a stream
  // whose writes fail, a device failure like any other.
  output_terminal_ = output.terminal && opened_for_writing(STDOUT_FILENO);
  input_waits_ = input.may_wait;
  output_waits_ = output.may_wait;
  // A write to a pipe whose reader has gone fails with EPIPE instead; a
  // write past the file size limit fails with EFBIG (a full disk).
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  // The wake-up's pipe, for what may wait on it: a terminal (only a stream
  // that may wait can be one), a pipe, FIFO or socket. Files and /dev/null
  // never wait; between their blocks the wake-up's flag is enough.
  if (input_waits_ || output_waits_) io::open_wake();
}

void PosixDevices::set_key_hook(KeyHook* hook) {
  signal_hook.store(hook);
  install(SIGINT, on_interrupt);
  install(SIGTERM, on_end);
  install(SIGHUP, on_end);
}

Platform::ReadResult PosixDevices::read_input(std::uint8_t* buffer, std::size_t capacity) {
  // A key event on the terminal breaks into the wait as a signal does, so
  // that the break key works while a pipe has nothing to give.
  const io::Result read = io::read(STDIN_FILENO, buffer, capacity, input_waits_);
  return {read.count, read.interrupted, read.error};
}

WriteResult PosixDevices::write_output(const std::uint8_t* bytes, std::size_t count) {
  const io::Result result = io::write(STDOUT_FILENO, bytes, count, output_waits_);
  return {result.count, result.error, result.interrupted};
}

WriteResult PosixDevices::write_printer(const std::uint8_t* bytes, std::size_t count) {
  if (printer_fd_ < 0 && printer_error_ == 0) {
    // The printer is opened at its first byte: the named file, appended to
    // and created when missing, or the printer device. Opened without
    // waiting, so that a FIFO nobody reads is a failure at once (ENXIO),
    // not a program that hangs; then its writes wait as any others do.
    // An open that a signal broke into is made again.
    const char* named = std::getenv("QUILBY_PRINTER");
    constexpr int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    do {
      printer_fd_ = named != nullptr && *named != '\0' ? ::open(named, flags | O_CREAT, 0644)
                                                       : ::open(default_printer, flags);
    } while (printer_fd_ < 0 && errno == EINTR);
    if (printer_fd_ < 0) {
      printer_error_ = errno;
    } else {
      ::fcntl(printer_fd_, F_SETFL, ::fcntl(printer_fd_, F_GETFL) & ~O_NONBLOCK);
      printer_waits_ = io::may_wait(printer_fd_);
      if (printer_waits_) io::open_wake();
    }
  }
  if (printer_fd_ < 0) return {0, printer_error_};
  const io::Result result = io::write(printer_fd_, bytes, count, printer_waits_);
  return {result.count, result.error, result.interrupted};
}

std::optional<std::string_view> PosixDevices::environment(std::string_view name_and_equals) const {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with(name_and_equals)) return text.substr(name_and_equals.size());
  }
  return std::nullopt;
}

void PosixDevices::write_error_line(std::string_view program, std::string_view text) {
  ByteString line;
  line.reserve(program.size() + text.size() + 3);
  line.append(program).append(": ").append(text) += '\n';
  io::write_now(STDERR_FILENO, line.data(), line.size());
}

void PosixDevices::exit(int status) {
  // Without running destructors of statics: the keyboard thread may still
  // be reading.
  std::_Exit(status);
}

}  // namespace quilby

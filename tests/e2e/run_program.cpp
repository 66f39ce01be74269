/*
 * Runs the program under test in a child process and collects what it wrote and how it ended. For
 * redirected runs, run_program puts the streams on files or a broken pipe, lets start_program fork
 * and exec, waits, then reads the files back and unlinks the temporary ones. run_on_terminal does
 * its own fork, because its child needs a controlling pseudo-terminal and its parent must read
 * while the program runs. A child that cannot exec ends with status 121, and death by a signal is
 * reported as 128 plus its number.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/fresh_signals.h"

namespace quilby::testing {

namespace {

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  // Inserting an empty file sets failbit on `bytes`, which does not throw here, so the result is
  // simply an empty string.
  bytes << file.rdbuf();
  return bytes.str();
}

// mkstemp replaces the X's in `path` with a unique name. The file outlives this call, and the
// caller unlinks it.
std::string temporary_file(const std::string& contents) {
  char path[] = "/tmp/quilby-e2e-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  std::size_t written = 0;
  // write may take fewer bytes than asked: if it takes 4 of 10, the next pass offers the remaining
  // 6 from offset 4.
  while (written < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n <= 0) throw std::runtime_error("write failed");
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return path;
}

// Another build of the program, or nothing: QUILBY_TEST_BINARY names it.
const char* other_build() {
  const char* other = std::getenv("QUILBY_TEST_BINARY");
  return other != nullptr && *other != '\0' ? other : nullptr;
}

// The binary that this build made, or another build of the program.
const char* program_binary() {
  // The environment is looked up on the first call only; later calls return the same pointer.
  static const char* const binary = [] {
    const char* other = other_build();
    return other != nullptr ? other : QUILBY_BINARY;
  }();
  return binary;
}

// The fault library is loaded by the dynamic loader: a run with faults
// takes this build's program as it is linked against the C library at run
// time, the same program where this build links it statically.
const char* program_binary(const ProgramOptions& options) {
  return options.faults.empty() ? program_binary() : QUILBY_DYNAMIC_BINARY;
}

// The program's name and the arguments, for execve.
std::vector<char*> argument_vector(const char* binary, const std::vector<std::string>& arguments) {
  // The pointers refer to the caller's strings, which must stay alive and unchanged until execve.
  // The casts only satisfy its signature, as execve does not modify the strings.
  std::vector<char*> vector = {const_cast<char*>(binary)};
  for (const std::string& argument : arguments) vector.push_back(const_cast<char*>(argument.c_str()));
  vector.push_back(nullptr);
  return vector;
}

bool same_settings(const termios& a, const termios& b) {
  // Compared field by field, so line speeds and any padding in the structure play no part.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

}  // namespace

bool testing_another_build() { return other_build() != nullptr; }

pid_t start_program(const ProgramOptions& options, int input, int output, int errors) {
  std::vector<std::string> entries = options.environment;
  if (!options.faults.empty()) {
    entries.push_back(std::string("LD_PRELOAD=") + QUILBY_FAULT_SHIM);
    entries.push_back("QUILBY_FAULTS=" + options.faults);
    // The library comes before the sanitizers' runtime in the debug build.
    entries.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  }
  // Pointers are taken only once `entries` is complete, since another push_back could move the
  // strings and leave them dangling.
  std::vector<char*> environment;
  for (std::string& entry : entries) environment.push_back(entry.data());
  environment.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child != 0) return child;
  ::dup2(input, STDIN_FILENO);
  ::dup2(output, STDOUT_FILENO);
  if (errors >= 0) ::dup2(errors, STDERR_FILENO);
  // The dup2 copies stay open across execve, so the originals can go. One numbered 0 to 2 is kept,
  // because it may itself be a standard stream now.
  if (input > STDERR_FILENO) ::close(input);
  if (output > STDERR_FILENO && output != input) ::close(output);
  if (errors > STDERR_FILENO) ::close(errors);
  // Done after the dup2 calls, which would otherwise open these descriptors again.
  for (const int fd : options.closed) ::close(fd);
  fresh_signals();
  // An ignored signal stays ignored across execve, whereas a handler would be reset to the
  // default.
  for (const int signal_number : options.ignored) ::signal(signal_number, SIG_IGN);
  // Zero is a real limit that forbids any growth of a file; only a negative value means no limit.
  if (options.file_size_limit >= 0) {
    const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                       static_cast<rlim_t>(options.file_size_limit)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ::setsid();  // no controlling terminal: the program sees only its streams
  const char* binary = program_binary(options);
  // execve returns only on failure. _exit then ends the child without running the exit handlers or
  // flushing the stdio buffers copied from the test process.
  std::vector<char*> arguments = argument_vector(binary, options.arguments);
  ::execve(binary, arguments.data(), environment.data());
  ::_exit(121);
}

// Polls about every 5 ms. Success reaps the child, so its status can be had only once; after a
// timeout it is still running and may be waited for again.
std::optional<int> wait_for_exit(pid_t program, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (::waitpid(program, &status, WNOHANG) == program) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Checked after waitpid, so even a zero timeout notices a program that has already ended.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    ::usleep(5000);
  }
}

ProgramRun run_program(const ProgramOptions& options) {
  const std::string input_path =
      options.input_path.empty() ? temporary_file(options.input) : options.input_path;
  const std::string output_path =
      options.output_path.empty() ? temporary_file("") : options.output_path;
  const std::string errors_path = temporary_file("");

  int pipe_ends[2] = {-1, -1};
  // With the read end closed before the program starts, its first write to the pipe raises SIGPIPE
  // or fails with EPIPE.
  if (options.output_reader_gone) {
    if (::pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
    ::close(pipe_ends[0]);
  }
  const int in = ::open(input_path.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = options.output_reader_gone
                      ? pipe_ends[1]
                      : ::open(output_path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  const int errors = ::open(errors_path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (in < 0 || out < 0 || errors < 0) throw std::runtime_error("cannot open the program's streams");
  const pid_t child = start_program(options, in, out, errors);
  ::close(in);
  ::close(out);
  ::close(errors);
  int status = 0;
  ::waitpid(child, &status, 0);

  ProgramRun run;
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // After a run with output_reader_gone the temporary file was never written, so `output` is
  // empty.
  if (options.output_path.empty()) {
    run.output = read_file(output_path);
    ::unlink(output_path.c_str());
  }
  run.errors = read_file(errors_path);
  ::unlink(errors_path.c_str());
  if (options.input_path.empty()) ::unlink(input_path.c_str());
  return run;
}

TerminalRun run_on_terminal(const std::vector<std::string>& arguments) {
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  // The parent keeps `slave` open throughout: it reads the settings through it again at the end,
  // and the master does not report a hangup when the program closes its own copies.
  termios before{};
  ::tcgetattr(slave, &before);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // setsid must come before TIOCSCTTY, since only a session leader without a controlling
    // terminal can acquire one.
    fresh_signals();
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);  // the pseudo-terminal is the controlling terminal
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(slave, fd);
    ::close(master);
    ::close(slave);
    std::vector<char*> argv = argument_vector(program_binary(), arguments);
    char* environment[] = {const_cast<char*>("TERM=xterm"), nullptr};
    ::execve(program_binary(), argv.data(), environment);
    ::_exit(121);
  }
  // Everything shown, until the program has ended and the terminal is
  // drained.
  TerminalRun run;
  int status = 0;
  bool ended = false;
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    // Waits up to 50 ms for output while the program runs; once it has ended, only takes what is
    // already there.
    if (::poll(&ready, 1, ended ? 0 : 50) > 0 && (ready.revents & POLLIN) != 0) {
      char bytes[4096];
      const ssize_t n = ::read(master, bytes, sizeof bytes);
      if (n > 0) {
        run.shown.append(bytes, static_cast<std::size_t>(n));
        continue;
      }
    }
    // Tested before `ended` is updated, so at least one more poll follows the exit and picks up
    // bytes written since the last empty one.
    if (ended) break;
    ended = ::waitpid(child, &status, WNOHANG) == child;
  }
  termios after{};
  ::tcgetattr(slave, &after);
  run.settings_kept = same_settings(before, after);
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ::close(master);
  ::close(slave);
  return run;
}

std::string golden(const std::string& name) {
  return read_file(std::string(QUILBY_GOLDEN_DIR) + "/" + name);
}

}  // namespace quilby::testing

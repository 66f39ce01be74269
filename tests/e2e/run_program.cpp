#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quilby::testing {

namespace {

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::string temporary_file(const std::string& contents) {
  char path[] = "/tmp/quilby-e2e-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  std::size_t written = 0;
  while (written < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n <= 0) throw std::runtime_error("write failed");
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return path;
}

}  // namespace

pid_t start_program(const ProgramOptions& options, int input, int output) {
  std::vector<std::string> entries = options.environment;
  if (!options.faults.empty()) {
    entries.push_back(std::string("LD_PRELOAD=") + QUILBY_FAULT_SHIM);
    entries.push_back("QUILBY_FAULTS=" + options.faults);
    // The library comes before the sanitizers' runtime in the debug build.
    entries.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  }
  std::vector<char*> environment;
  for (std::string& entry : entries) environment.push_back(entry.data());
  environment.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child != 0) return child;
  ::dup2(input, STDIN_FILENO);
  ::dup2(output, STDOUT_FILENO);
  if (input > STDERR_FILENO) ::close(input);
  if (output > STDERR_FILENO && output != input) ::close(output);
  for (const int fd : options.closed) ::close(fd);
  for (const int signal_number : options.ignored) ::signal(signal_number, SIG_IGN);
  if (options.file_size_limit >= 0) {
    const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                       static_cast<rlim_t>(options.file_size_limit)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ::setsid();  // no controlling terminal: the program sees only its streams
  char* arguments[] = {const_cast<char*>(QUILBY_BINARY), nullptr};
  ::execve(QUILBY_BINARY, arguments, environment.data());
  ::_exit(121);
}

std::optional<int> wait_for_exit(pid_t program, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (::waitpid(program, &status, WNOHANG) == program) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    ::usleep(5000);
  }
}

ProgramRun run_program(const ProgramOptions& options) {
  const std::string input_path =
      options.input_path.empty() ? temporary_file(options.input) : options.input_path;
  const std::string output_path =
      options.output_path.empty() ? temporary_file("") : options.output_path;

  int pipe_ends[2] = {-1, -1};
  if (options.output_reader_gone) {
    if (::pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
    ::close(pipe_ends[0]);
  }
  const int in = ::open(input_path.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = options.output_reader_gone
                      ? pipe_ends[1]
                      : ::open(output_path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (in < 0 || out < 0) throw std::runtime_error("cannot open the program's streams");
  const pid_t child = start_program(options, in, out);
  ::close(in);
  ::close(out);
  int status = 0;
  ::waitpid(child, &status, 0);

  ProgramRun run;
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (options.output_path.empty()) {
    run.output = read_file(output_path);
    ::unlink(output_path.c_str());
  }
  if (options.input_path.empty()) ::unlink(input_path.c_str());
  return run;
}

std::string golden(const std::string& name) {
  return read_file(std::string(QUILBY_GOLDEN_DIR) + "/" + name);
}

}  // namespace quilby::testing

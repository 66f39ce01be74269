#include "run_program.h"

#include <fcntl.h>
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

ProgramRun run_program(const ProgramOptions& options) {
  const std::string input_path = temporary_file(options.input);
  const std::string output_path =
      options.output_path.empty() ? temporary_file("") : options.output_path;

  int pipe_ends[2] = {-1, -1};
  if (options.output_reader_gone) {
    if (::pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
    ::close(pipe_ends[0]);
  }
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int in = ::open(input_path.c_str(), O_RDONLY);
    const int out = options.output_reader_gone ? pipe_ends[1]
                                               : ::open(output_path.c_str(), O_WRONLY | O_TRUNC);
    if (in < 0 || out < 0) ::_exit(120);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::setsid();  // no controlling terminal: the program sees only its streams
    std::vector<char*> environment;
    for (const std::string& entry : options.environment) {
      environment.push_back(const_cast<char*>(entry.c_str()));
    }
    environment.push_back(nullptr);
    char* arguments[] = {const_cast<char*>(QUILBY_BINARY), nullptr};
    ::execve(QUILBY_BINARY, arguments, environment.data());
    ::_exit(121);
  }
  if (options.output_reader_gone) ::close(pipe_ends[1]);
  int status = 0;
  ::waitpid(child, &status, 0);

  ProgramRun run;
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (options.output_path.empty()) {
    run.output = read_file(output_path);
    ::unlink(output_path.c_str());
  }
  ::unlink(input_path.c_str());
  return run;
}

std::string golden(const std::string& name) {
  return read_file(std::string(QUILBY_GOLDEN_DIR) + "/" + name);
}

}  // namespace quilby::testing

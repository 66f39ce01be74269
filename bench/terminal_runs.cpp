#include "bench/terminal_runs.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string_view>
#include <thread>

#include "bench/scratch.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char backspace = 127;
constexpr std::string_view attributes_query = "\x1b[c";
constexpr std::string_view attributes_answer = "\x1b[?62;22c";
// Ctrl+PrintScreen as a terminal without the kitty flags reports it.
constexpr std::string_view echo_key = "\x1b[57361;5u";
const std::string& printer_file() {
  static const std::string path = scratch_path("printer");
  return path;
}

struct Terminal {
  int master = -1;
  pid_t child = -1;
  std::string output;

  // Reads what is there, waiting at most `timeout_ms` for the first byte.
  bool read_some(int timeout_ms) {
    pollfd readable{master, POLLIN, 0};
    if (poll(&readable, 1, timeout_ms) <= 0) return false;
    char bytes[65536];
    const ssize_t n = read(master, bytes, sizeof bytes);
    if (n <= 0) return false;
    output.append(bytes, static_cast<std::size_t>(n));
    return true;
  }
  // Until nothing more comes for a millisecond.
  void drain() {
    while (read_some(1)) {
    }
  }
  void send(std::string_view bytes) const {
    [[maybe_unused]] const ssize_t n = write(master, bytes.data(), bytes.size());
  }
};

Terminal start(const std::string& binary, const char* input, bool quilby) {
  Terminal terminal;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  std::string printer = "QUILBY_PRINTER=" + printer_file();
  terminal.child = forkpty(&terminal.master, nullptr, nullptr, &size);
  if (terminal.child == 0) {
    if (input != nullptr) {
      const int in = open(input, O_RDONLY);
      dup2(in, 0);
      close(in);
    }
    char name[] = "program";
    char* argv[] = {name, nullptr};
    char term[] = "TERM=xterm";
    char* envp[] = {printer.data(), term, nullptr};
    execve(binary.c_str(), argv, envp);
    _exit(127);
  }
  if (!quilby) {
    while (terminal.output.find("ready") == std::string::npos && terminal.read_some(5000)) {
    }
  }
  return terminal;
}

// quilby waits for the answer to its query, then draws the prompt and shows
// the cursor.
void answer_and_wait(Terminal& terminal, std::string_view before_answer) {
  while (terminal.output.find(attributes_query) == std::string::npos && terminal.read_some(5000)) {
  }
  terminal.send(std::string(before_answer) + std::string(attributes_answer));
}

void stop(Terminal& terminal) {
  kill(terminal.child, SIGKILL);
  int status = 0;
  waitpid(terminal.child, &status, 0);
  close(terminal.master);
}

// One key, and the time until the first byte of the answer.
double keystroke(Terminal& terminal, bool& digit) {
  terminal.drain();
  terminal.output.clear();
  const char key = digit ? '1' : backspace;  // a digit, then Backspace: the line never fills
  digit = !digit;
  const auto sent = Clock::now();
  terminal.send({&key, 1});
  if (!terminal.read_some(1000)) return -1;
  return std::chrono::duration<double>(Clock::now() - sent).count();
}

}  // namespace

KeystrokeLatencies keystroke_latencies(const std::string& quilby, const std::string& raw_echo, int keys,
                                       int pause_ms) {
  Terminal program = start(quilby, nullptr, true);
  answer_and_wait(program, {});
  while (program.output.find("\x1b[?25h") == std::string::npos && program.read_some(5000)) {
  }
  Terminal peer = start(raw_echo, nullptr, false);
  KeystrokeLatencies latencies;
  bool program_digit = true;
  bool peer_digit = true;
  for (int i = 0; i < keys; ++i) {
    // Each program gets its key `pause_ms` after the last one it got.
    std::this_thread::sleep_for(std::chrono::microseconds(pause_ms * 500));
    const double a = keystroke(program, program_digit);
    std::this_thread::sleep_for(std::chrono::microseconds(pause_ms * 500));
    const double b = keystroke(peer, peer_digit);
    if (a < 0 || b < 0) break;
    latencies.quilby.push_back(a);
    latencies.peer.push_back(b);
  }
  stop(program);
  stop(peer);
  return latencies;
}

TerminalBatch terminal_batch(const std::string& quilby, const std::string& input, bool printer_echo) {
  unlink(printer_file().c_str());
  const auto started = Clock::now();
  Terminal terminal = start(quilby, input.c_str(), true);
  answer_and_wait(terminal, printer_echo ? echo_key : std::string_view{});
  // Read everything until the program has ended and the terminal closes.
  for (;;) {
    char bytes[65536];
    const ssize_t n = read(terminal.master, bytes, sizeof bytes);
    if (n <= 0) break;
  }
  int status = 0;
  waitpid(terminal.child, &status, 0);
  TerminalBatch batch;
  batch.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  close(terminal.master);
  struct stat printed {};
  if (stat(printer_file().c_str(), &printed) == 0) batch.printer_bytes = printed.st_size;
  batch.ok = WIFEXITED(status);
  return batch;
}

}  // namespace bench

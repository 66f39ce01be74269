// Keystroke-to-echo latency on a pseudo-terminal, at typing pace: the time
// from a key's byte written to the terminal until the first byte of the
// program's answer comes back. quilby (its reader thread, key hook, key
// ring, line editor and renderer) against a trivial raw-mode echo program
// run on the same kind of terminal in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <util.h>
#else
#include <pty.h>
#endif

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

enum class Program { quilby, raw_echo };

constexpr char backspace = 127;
constexpr auto typing_pause = std::chrono::milliseconds(15);

// The peer: raw mode, then every byte straight back; Backspace rubs out.
[[noreturn]] void raw_echo() {
  termios settings{};
  tcgetattr(0, &settings);
  cfmakeraw(&settings);
  tcsetattr(0, TCSANOW, &settings);
  [[maybe_unused]] ssize_t n = write(1, "ready", 5);
  char byte = 0;
  while (read(0, &byte, 1) == 1) {
    if (byte == backspace) {
      n = write(1, "\b \b", 3);
    } else {
      n = write(1, &byte, 1);
    }
  }
  _exit(0);
}

struct Terminal {
  int master = -1;
  pid_t child = -1;
  std::string output;

  // Reads what is there, waiting at most `timeout_ms` for the first byte.
  bool read_some(int timeout_ms) {
    pollfd readable{master, POLLIN, 0};
    if (poll(&readable, 1, timeout_ms) <= 0) return false;
    char bytes[4096];
    const ssize_t n = read(master, bytes, sizeof bytes);
    if (n <= 0) return false;
    output.append(bytes, static_cast<std::size_t>(n));
    return true;
  }

  void drain() {
    while (read_some(0)) {
    }
  }
};

Terminal start(Program program) {
  Terminal terminal;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  terminal.child = forkpty(&terminal.master, nullptr, nullptr, &size);
  if (terminal.child == 0) {
    if (program == Program::raw_echo) raw_echo();
    char name[] = "quilby";
    char* argv[] = {name, nullptr};
    execv(QUILBY_BINARY, argv);
    _exit(127);
  }
  // Ready when the program waits for a key: quilby shows its cursor at the
  // prompt after answering its terminal query; the peer says so.
  const std::string ready = program == Program::quilby ? "\x1b[?25h" : "ready";
  bool answered = false;
  while (terminal.output.find(ready) == std::string::npos && terminal.read_some(5000)) {
    if (!answered && terminal.output.find("\x1b[c") != std::string::npos) {
      [[maybe_unused]] const ssize_t n = write(terminal.master, "\x1b[?62;22c", 9);
      answered = true;
    }
  }
  return terminal;
}

void stop(Terminal& terminal) {
  kill(terminal.child, SIGKILL);
  int status = 0;
  waitpid(terminal.child, &status, 0);
  close(terminal.master);
}

void keystroke_to_echo(benchmark::State& state, Program program) {
  Terminal terminal = start(program);
  std::vector<double> latencies;
  bool digit = true;  // a digit, then Backspace: the line never fills
  for (auto _ : state) {
    std::this_thread::sleep_for(typing_pause);
    terminal.drain();
    const char key = digit ? '1' : backspace;
    digit = !digit;
    const auto sent = Clock::now();
    [[maybe_unused]] const ssize_t n = write(terminal.master, &key, 1);
    if (!terminal.read_some(1000)) {
      state.SkipWithError("no echo within a second");
      break;
    }
    const std::chrono::duration<double> latency = Clock::now() - sent;
    state.SetIterationTime(latency.count());
    latencies.push_back(latency.count());
  }
  stop(terminal);
  if (latencies.empty()) return;
  std::sort(latencies.begin(), latencies.end());
  state.counters["median_us"] = latencies[latencies.size() / 2] * 1e6;
  state.counters["p90_us"] = latencies[latencies.size() * 9 / 10] * 1e6;
}

BENCHMARK_CAPTURE(keystroke_to_echo, quilby, Program::quilby)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(keystroke_to_echo, raw_echo_peer, Program::raw_echo)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

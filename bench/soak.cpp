// quilby_soak: ten million entries through the redirected standard input
// and output of the real program, fed and drained through pipes. Reports
// the throughput and the peak memory of the program (VmHWM) after one
// million entries and after all of them; the two must agree within a few
// hundred KB, or memory grows with the entries. The output is checked too:
// one result line for every valid entry, one "Redo from start" for every
// other, and the report of the input's end at the close.
//
//   quilby_soak [binary] [entries]
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "bench/process_run.h"

#ifndef QUILBY_BINARY
#define QUILBY_BINARY "build/release/quilby"
#endif

namespace {

using bench::status_kb;

constexpr long default_entries = 10'000'000;
constexpr long first_mark = 1'000'000;
constexpr long allowed_growth_kb = 512;

// One block of entries, repeated: valid numbers of many shapes, and entries
// that are refused.
struct Entry {
  std::string_view text;
  bool valid;
};
constexpr Entry fixed_entries[] = {
    {"2.75", true},        {"1.1", true},       {"1.2345", true},   {"123456.789", true},
    {"-1.5", true},        {"-1E-10", true},    {"10000000", true}, {".016666666", true},
    {"23.999999", true},   {"0", true},         {"  ", true},       {"&HFFFF", true},
    {"1 000", true},       {"3.4028235E38", true}, {"1E-45", true}, {"5%", true},
    {"abc", false},        {"1E39", false},     {"1,2", false},     {"2.5%", false},
    {"1.2.3", false},      {"1234567890123456789012", true}, {"\x1b" "9\x08" "7", true},
    {"99999999999", true},
};

struct Block {
  std::string bytes;
  long entries = 0;
  long valid = 0;
};

Block make_block() {
  Block block;
  unsigned state = 12345;
  for (int round = 0; round < 40; ++round) {
    for (const Entry& entry : fixed_entries) {
      block.bytes += entry.text;
      block.bytes += '\r';
      ++block.entries;
      block.valid += entry.valid ? 1 : 0;
      // A varied number: hours with up to three decimals.
      state = state * 1103515245u + 12345u;
      block.bytes += std::to_string((state >> 8) % 100000) + "." + std::to_string(state % 1000);
      block.bytes += round % 5 == 0 ? "\r\n" : "\r";  // a line feed is ignored
      ++block.entries;
      ++block.valid;
    }
  }
  return block;
}

// Counts the occurrences of a text in a stream of chunks.
class Counter {
 public:
  explicit Counter(std::string_view text) : text_(text) {}
  void feed(std::string_view chunk) {
    // Keep the end of the previous chunk, so that a text across two counts.
    carry_.append(chunk);
    std::size_t at = 0;
    while ((at = carry_.find(text_, at)) != std::string::npos) {
      ++count_;
      at += text_.size();
    }
    const std::size_t keep = std::min(carry_.size(), text_.size() - 1);
    carry_.erase(0, carry_.size() - keep);
  }
  long count() const { return count_; }

 private:
  std::string_view text_;
  std::string carry_;
  long count_ = 0;
};

bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* binary = argc > 1 ? argv[1] : QUILBY_BINARY;
  const long wanted = argc > 2 ? std::strtol(argv[2], nullptr, 10) : default_entries;
  signal(SIGPIPE, SIG_IGN);

  const Block block = make_block();
  const long blocks = (wanted + block.entries - 1) / block.entries;
  const long entries = blocks * block.entries;

  int to_program[2], from_program[2];
  if (pipe(to_program) != 0 || pipe(from_program) != 0) {
    std::perror("pipe");
    return 2;
  }
  for (const int fd : {to_program[1], from_program[0]}) fcntl(fd, F_SETPIPE_SZ, 1 << 20);
  const pid_t child = fork();
  if (child == 0) {
    dup2(to_program[0], 0);
    dup2(from_program[1], 1);
    for (const int fd : {to_program[0], to_program[1], from_program[0], from_program[1]}) close(fd);
    char* arguments[] = {const_cast<char*>(binary), nullptr};
    char* environment[] = {nullptr};
    execve(binary, arguments, environment);
    std::perror(binary);
    _exit(127);
  }
  close(to_program[0]);
  close(from_program[1]);

  // The feeder writes every entry, then holds the input open until the
  // last measurement is taken: the program waits at its last prompt, alive.
  std::atomic<bool> measured{false};
  const auto start = std::chrono::steady_clock::now();
  std::thread feeder([&] {
    for (long i = 0; i < blocks; ++i) {
      if (!write_all(to_program[1], block.bytes.data(), block.bytes.size())) break;
    }
    while (!measured) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    close(to_program[1]);
  });

  // A prompt follows every entry that was read, so the prompts tell how far
  // the program has come.
  Counter prompts("Enter hours as decimal: ");
  Counter results("SECONDS\r\n");
  Counter redos("Redo from start\r\n");
  std::string tail;
  long first_hwm = -1, last_hwm = -1, last_rss = -1;
  double first_seconds = 0, last_seconds = 0;
  long long output_bytes = 0;
  static char buffer[1 << 16];
  const auto seconds_since_start = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  for (;;) {
    const ssize_t n = read(from_program[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const std::string_view chunk(buffer, static_cast<std::size_t>(n));
    output_bytes += n;
    prompts.feed(chunk);
    results.feed(chunk);
    redos.feed(chunk);
    tail.append(chunk);
    if (tail.size() > 4096) tail.erase(0, tail.size() - 200);
    const long done = prompts.count() - 1;
    if (first_hwm < 0 && done >= first_mark) {
      first_hwm = status_kb(child, "VmHWM:");
      first_seconds = seconds_since_start();
    }
    if (last_hwm < 0 && done >= entries) {
      last_hwm = status_kb(child, "VmHWM:");
      last_rss = status_kb(child, "VmRSS:");
      last_seconds = seconds_since_start();
      measured = true;
    }
  }
  measured = true;
  feeder.join();
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);

  constexpr std::string_view report =
      "\r\nInput past end of file in line 10 of module QUILBY   at address 1A2B:0050\r\n";
  const long expected_valid = blocks * block.valid;
  const long expected_redos = entries - expected_valid;
  std::printf("entries: %ld in %.2f s: %.0f entries/s, %.1f MB/s of output (%lld bytes)\n", entries,
              last_seconds, static_cast<double>(entries) / last_seconds,
              static_cast<double>(output_bytes) / last_seconds / 1e6, output_bytes);
  std::printf("peak memory (VmHWM): %ld kB after %ld entries (%.2f s), %ld kB after %ld; "
              "growth %ld kB; VmRSS at the end %ld kB; max RSS (getrusage) %ld kB\n",
              first_hwm, first_mark, first_seconds, last_hwm, entries, last_hwm - first_hwm, last_rss,
              usage.ru_maxrss);
  std::printf("results %ld (expected %ld), Redo from start %ld (expected %ld), exit status %d\n",
              results.count(), expected_valid, redos.count(), expected_redos,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);

  bool ok = true;
  if (first_hwm < 0 || last_hwm < 0) {
    std::printf("FAILED: the program did not get through the entries\n");
    ok = false;
  } else if (last_hwm - first_hwm > allowed_growth_kb) {
    std::printf("FAILED: peak memory grew by %ld kB between the two marks\n", last_hwm - first_hwm);
    ok = false;
  }
  if (results.count() != expected_valid || redos.count() != expected_redos) {
    std::printf("FAILED: the output does not answer every entry\n");
    ok = false;
  }
  if (!tail.ends_with(report) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("FAILED: the program did not end with the report of the input's end\n");
    ok = false;
  }
  if (ok) std::printf("PASSED\n");
  return ok ? 0 : 1;
}

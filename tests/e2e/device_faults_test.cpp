// The real program on devices that refuse output: a write that takes no
// byte, a file size limit, a terminal opened read-only as standard output,
// and an end signal while the output waits. What is lost is reported, and
// a report that is lost too leaves one line on standard error.
#include <fcntl.h>
#include <limits.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "console/stream_buffer.h"
#include "run_program.h"

namespace quilby::testing {
namespace {

using namespace std::chrono_literals;

// Generous: a test waits for an outcome, it does not time the program.
constexpr auto patience = 10s;

const std::string report_at_title = " in line No line number in module QUILBY   at address 1A2B:0031";

// A write that takes no byte and reports no failure is a device I/O error,
// on the stream and for the NO87 text before it; when the report is lost
// as well, standard error gets it as one line.
TEST(RefusedOutput, IsADeviceIoError) {
  if (testing_another_build()) {
    GTEST_SKIP() << "the fault runs take this build's program, not the one that QUILBY_TEST_BINARY names";
  }
  struct Case {
    const char* name;
    const char* faults;
    std::vector<std::string> environment;
    std::string output;
    std::string errors;
  };
  const Case cases[] = {
      {"the title refused", "write:1:1:zero", {}, "\r\nDevice I/O error" + report_at_title + "\r\n", ""},
      {"the NO87 text refused", "write:1:1:zero", {"NO87=x"},
       "\r\nDevice I/O error in line No line number in module QUILBY   at address 1A2B:0000\r\n", ""},
      {"every write refused", "write:1:1+:zero", {}, "", "quilby: Device I/O error" + report_at_title + "\n"},
      {"every write on a full disk", "write:1:1+:ENOSPC", {}, "", "quilby: Disk full" + report_at_title + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = run_program({.input = "2.75\r", .environment = c.environment, .faults = c.faults});
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.exit_status, 1);
  }
}

// Output past the file size limit is a full disk whether the caller left
// SIGXFSZ to its default (the program ignores it) or ignored it; the
// report, past the limit too, goes to standard error.
TEST(RefusedOutput, FileSizeLimitWithSigxfszIgnoredOrNot) {
  constexpr long limit = 65536;
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGXFSZ ignored" : "SIGXFSZ at its default");
    ProgramOptions options{.input = std::string(200000, '\r'), .file_size_limit = limit};
    if (ignored) options.ignored = {SIGXFSZ};
    const ProgramRun run = run_program(options);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output.size(), static_cast<std::size_t>(limit));
    EXPECT_EQ(run.errors.rfind("quilby: Disk full in line 10 of module QUILBY   at address 1A2B:", 0), 0u)
        << run.errors;
  }
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// The program on a pseudo-terminal of the test's own: the terminal its
// standard input, and its standard output too unless that is the same
// terminal opened read-only; standard error a file.
class TerminalRun {
 public:
  TerminalRun(const ProgramOptions& options, bool output_read_only) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::tcgetattr(slave_, &before_);
    const int output = output_read_only ? ::open(::ttyname(slave_), O_RDONLY | O_NOCTTY | O_CLOEXEC) : slave_;
    const int errors = ::mkstemp(errors_path_);
    if (output < 0 || errors < 0) return;
    program_ = start_program(options, slave_, output, errors);
    if (output != slave_) ::close(output);
    ::close(errors);
  }
  ~TerminalRun() {
    if (program_ > 0 && !status_) ::kill(program_, SIGKILL), wait_for_exit(program_, patience);
    ::unlink(errors_path_);
    for (const int fd : {master_, slave_}) {
      if (fd >= 0) ::close(fd);
    }
  }
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  bool started() const { return program_ > 0; }
  void send(std::string_view bytes) const { ::write(master_, bytes.data(), bytes.size()); }
  // Takes what the program shows until it has shown `text`.
  bool wait_for_shown(std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
      take_shown();
      if (shown_.find(text) != std::string::npos) return true;
      if (status_ || std::chrono::steady_clock::now() >= deadline) return false;
      if (auto status = wait_for_exit(program_, 0ms)) status_ = status;
      std::this_thread::sleep_for(5ms);
    }
  }
  // The exit status, once the program has ended; `key` is sent meanwhile,
  // for a closing prompt that waits for one.
  std::optional<int> wait_for_end(std::string_view key = {}) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!status_ && std::chrono::steady_clock::now() < deadline) {
      take_shown();
      if (!key.empty()) send(key);
      status_ = wait_for_exit(program_, 0ms);
      std::this_thread::sleep_for(5ms);
    }
    return status_;
  }
  bool settings_kept() const {
    termios after{};
    ::tcgetattr(slave_, &after);
    return same_settings(before_, after);
  }
  std::string errors() const {
    std::ifstream file(errors_path_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  void take_shown() {
    char bytes[4096];
    for (ssize_t n; (n = ::read(master_, bytes, sizeof bytes)) > 0;) shown_.append(bytes, static_cast<std::size_t>(n));
  }

  int master_ = -1;
  int slave_ = -1;
  termios before_{};
  char errors_path_[sizeof "/tmp/quilby-e2e-errors-XXXXXX"] = "/tmp/quilby-e2e-errors-XXXXXX";
  pid_t program_ = -1;
  std::string shown_;
  std::optional<int> status_;
};

// Standard output a terminal opened read-only, standard input the same
// terminal: the screen cannot be written, and that is a device failure,
// not a silent run. The terminal is given back as it was.
TEST(RefusedOutput, TerminalOpenedReadOnlyAsTheOutput) {
  TerminalRun run({}, true);
  ASSERT_TRUE(run.started());
  const auto status = run.wait_for_end();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(run.errors(), "quilby: Device I/O error" + report_at_title + "\n");
  EXPECT_TRUE(run.settings_kept()) << "the terminal was not given back";
}

// The printer file at the file size limit is a full disk as the stream
// is, whether the caller left SIGXFSZ to its default or ignored it: the
// report and the closing prompt, exit status 1, the file at the limit.
TEST(RefusedOutput, PrinterFileAtTheFileSizeLimit) {
  constexpr long limit = 4;
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGXFSZ ignored" : "SIGXFSZ at its default");
    char printer[] = "/tmp/quilby-e2e-printer-XXXXXX";
    const int made = ::mkstemp(printer);
    ASSERT_GE(made, 0);
    ::close(made);
    ProgramOptions options{.environment = {"TERM=xterm", std::string("QUILBY_PRINTER=") + printer},
                           .file_size_limit = limit};
    if (ignored) options.ignored = {SIGXFSZ};
    TerminalRun run(options, false);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.wait_for_shown("Enter hours as decimal:"));
    run.send("\x1b[57361;5u");  // Ctrl+PrintScreen: printer echo on
    run.send("1\r");
    EXPECT_TRUE(run.wait_for_shown("Disk full in line 10 of module QUILBY"));
    EXPECT_TRUE(run.wait_for_shown("Hit any key to return to system"));
    const auto status = run.wait_for_end("x");
    std::ifstream file(printer, std::ios::binary | std::ios::ate);
    const auto size = static_cast<long>(file.tellg());
    ::unlink(printer);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(size, limit);
  }
}

// The scheduling state of a process from /proc: 'S' asleep, 'R' running.
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t after_name = text.rfind(')');
  return after_name != std::string::npos && after_name + 2 < text.size() ? text[after_name + 2] : '?';
}

// Whether `output` ends where a statement of the loop ends (a line end, or
// the prompt that waits for its line): an end signal is acted on between
// statements, and what they wrote before it is written out.
bool ends_at_a_statement(const std::string& output) {
  const auto ends_with = [&](std::string_view end) {
    return output.size() >= end.size() && output.compare(output.size() - end.size(), end.size(), end) == 0;
  };
  return ends_with("\r\n") || ends_with("Enter hours as decimal: ");
}

// An end signal while the output waits for a pipe that is full: once the
// pipe has room (emptied while the program was stopped, before the signal
// and its return), what the program held back is written as far as the pipe
// takes it at once, up to the statement where it ends, and it ends with
// 143 without waiting for the pipe again.
TEST(EndSignalWhileTheOutputWaits, HeldBackOutputGoesAsFarAsThePipeTakesIt) {
  if (!std::ifstream("/proc/self/stat")) GTEST_SKIP() << "no /proc to see the program wait";
  std::string entries;
  for (int i = 0; i < 100000; ++i) entries += "1\r";
  const std::string undisturbed = run_program({.input = entries}).output;

  char input_path[] = "/tmp/quilby-e2e-entries-XXXXXX";
  const int input = ::mkstemp(input_path);
  ASSERT_GE(input, 0);
  ASSERT_EQ(::write(input, entries.data(), entries.size()), static_cast<ssize_t>(entries.size()));
  ::lseek(input, 0, SEEK_SET);
  int pipe_ends[2];
  ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
  // A pipe that holds more than the program's output buffer, so that, once
  // emptied, it takes all that the program held back at once.
  ::fcntl(pipe_ends[0], F_SETPIPE_SZ, 1 << 20);
  const int capacity = ::fcntl(pipe_ends[0], F_GETPIPE_SZ);
  ASSERT_GT(capacity, static_cast<int>(StreamBuffer::capacity)) << "the pipe cannot hold the output buffer";
  const pid_t program = start_program({}, input, pipe_ends[1]);
  ::close(input);
  ::unlink(input_path);
  ::close(pipe_ends[1]);
  const int reader = pipe_ends[0];

  // The pipe filled (the kernel keeps it in pages, so a full pipe may hold
  // less than its capacity) and the program asleep in its wait for room:
  // its input is a file, so nothing else keeps it waiting.
  const auto full = [&](int held) { return held > capacity / 2; };
  const auto deadline = std::chrono::steady_clock::now() + patience;
  int held = 0;
  while (std::chrono::steady_clock::now() < deadline &&
         !(::ioctl(reader, FIONREAD, &held) == 0 && full(held) && process_state(program) == 'S')) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(full(held)) << held << " of " << capacity;
  ::kill(program, SIGSTOP);
  int status = 0;
  ASSERT_EQ(::waitpid(program, &status, WUNTRACED), program);
  ASSERT_TRUE(WIFSTOPPED(status));

  std::string output(static_cast<std::size_t>(held), '\0');
  ASSERT_EQ(::read(reader, output.data(), output.size()), held);
  ::kill(program, SIGTERM);
  ::kill(program, SIGCONT);
  const std::size_t before_the_signal = output.size();
  char block[65536];
  for (ssize_t n; (n = ::read(reader, block, sizeof block)) > 0;) output.append(block, static_cast<std::size_t>(n));
  ::close(reader);
  const auto ended = wait_for_exit(program, patience);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(*ended, 143);
  EXPECT_GT(output.size(), before_the_signal) << "nothing held back was written";
  EXPECT_LT(output.size(), undisturbed.size());
  EXPECT_EQ(undisturbed.compare(0, output.size(), output), 0) << "not the bytes of an undisturbed run";
  EXPECT_TRUE(ends_at_a_statement(output)) << output.substr(output.size() - std::min<std::size_t>(output.size(), 80));
}

}  // namespace
}  // namespace quilby::testing

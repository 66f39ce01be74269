// The program under failing, stalled and hostile streams and signals, with
// both streams redirected: it loses nothing, reports what failed, and a
// signal or a break is never kept waiting.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "run_program.h"
#include "support/open_files.h"
#include "support/process_state.h"

namespace quilby::testing {
namespace {

using namespace std::chrono_literals;

// Generous, also on a loaded machine: a test waits for an outcome, it does
// not time the program.
constexpr auto patience = 30s;
// Deep in the reading of an endless input.
constexpr long long deep = 2ll << 20;

const std::string title = "CONVERTS HOURS IN DECIMAL TO HOURS, MINUTES, SECONDS.   TRYMEL\r\n\r\n";
const std::string prompt = "Enter hours as decimal: ";
const std::string report_tail = " in line 10 of module QUILBY   at address 1A2B:0050\r\n";

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Reads everything until the writer is gone.
std::string read_all(int fd) {
  std::string bytes;
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n <= 0) return bytes;
    bytes.append(block, static_cast<std::size_t>(n));
  }
}

struct Pipe {
  Pipe() {
    // The program may end before it has read all that the test writes.
    ::signal(SIGPIPE, SIG_IGN);
    if (::pipe2(ends, O_CLOEXEC) != 0) ends[0] = ends[1] = -1;
  }
  ~Pipe() {
    close_reader();
    close_writer();
  }
  void close_reader() {
    if (ends[0] >= 0) ::close(ends[0]);
    ends[0] = -1;
  }
  void close_writer() {
    if (ends[1] >= 0) ::close(ends[1]);
    ends[1] = -1;
  }
  int ends[2];
};

// Reads, writes and opens that a device may make fail or come back short:
// the program either writes the very bytes of an undisturbed run, or ends
// with the report of the failure and status 1.
TEST(Hostile, InjectedFaults) {
  // The fault runs take this build's program as it is linked dynamically,
  // which loads the fault library: with another build under test they
  // would test a program other than the one named.
  if (testing_another_build()) {
    GTEST_SKIP() << "the fault runs take this build's program, not the one that QUILBY_TEST_BINARY names";
  }
  struct Case {
    const char* faults;
    std::string output_end;  // empty: the undisturbed run's bytes
    int status;
  };
  const std::string read_error = "\r\nDevice I/O error" + report_tail;
  const Case cases[] = {
      {"write:1:1:EINTR", "", 0},
      {"write:1:1+:short", "", 0},
      {"write:1:1:EAGAIN,write:1:3:EAGAIN", "", 0},
      {"read:0:1:EINTR", "", 0},
      {"read:0:1+:short", "", 0},
      {"read:0:1:EAGAIN,read:0:2:EINTR", "", 0},
      // A failed read is no end of the input.
      {"read:0:1:EIO", title + prompt + read_error, 1},
      {"read:0:2:EIO", read_error, 1},
      // The first write fails and takes the title, whose call has no line;
      // the report goes out with the next write.
      {"write:1:1:ENOSPC", "\r\nDisk full in line No line number in module QUILBY   at address 1A2B:0031\r\n", 1},
      {"write:1:1:EIO", "\r\nDevice fault in line No line number in module QUILBY   at address 1A2B:0031\r\n", 1},
  };
  const std::string input = golden("session.in");
  const std::string undisturbed = golden("session.out");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults);
    const ProgramRun run = run_program({.input = input, .faults = c.faults});
    EXPECT_EQ(run.exit_status, c.status);
    if (c.output_end.empty()) {
      EXPECT_EQ(run.output, undisturbed);
    } else {
      EXPECT_TRUE(ends_with(run.output, c.output_end)) << run.output.substr(run.output.size() - std::min<std::size_t>(run.output.size(), 200));
      EXPECT_LT(run.output.size(), undisturbed.size());
    }
  }
}

// Standard input that cannot be read is a device error, never the end of
// the input; a closed standard output is a failure of every write, and a
// closed descriptor is never taken by a file the program opens.
TEST(Hostile, UnreadableAndClosedStreams) {
  struct Case {
    const char* name;
    ProgramOptions options;
    std::string output;
    int status;
  };
  const std::string entries = golden("session.in");
  const Case cases[] = {
      {"input a directory", {.input_path = "/"}, title + prompt + "\r\nDevice I/O error" + report_tail, 1},
      {"input closed", {.closed = {STDIN_FILENO}}, title + prompt + "\r\nDevice I/O error" + report_tail, 1},
      {"output closed", {.input = entries, .closed = {STDOUT_FILENO}}, "", 1},
      {"diagnostics closed", {.input = entries, .closed = {STDERR_FILENO}}, golden("session.out"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = run_program(c.options);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.exit_status, c.status);
  }
}

// A file far too long to read, removed when it goes: 4 GiB of zero bytes,
// sparse, so that they take no room on the disk.
class SparseFile {
 public:
  SparseFile() {
    const int created = ::mkstemp(path_);
    if (created < 0) return;
    made_ = true;
    long_ = ::ftruncate(created, off_t{4} << 30) == 0;
    ::close(created);
  }
  ~SparseFile() {
    if (made_) ::unlink(path_);
  }
  SparseFile(const SparseFile&) = delete;
  SparseFile& operator=(const SparseFile&) = delete;

  bool made() const { return made_; }
  bool long_enough() const { return long_; }
  const char* path() const { return path_; }

 private:
  char path_[sizeof "/tmp/quilby-e2e-long-XXXXXX"] = "/tmp/quilby-e2e-long-XXXXXX";
  bool made_ = false;
  bool long_ = false;
};

// An endless input line, from a device or a file far too long to read: the
// signals still end the program between the blocks it reads.
TEST(Hostile, SignalsDuringAnEndlessInput) {
  struct Case {
    int signal_number;
    int status;
  };
  const SparseFile long_file;
  ASSERT_TRUE(long_file.made());
  ASSERT_TRUE(long_file.long_enough());
  for (const char* input : {"/dev/zero", long_file.path()})
  for (const Case c : {Case{SIGTERM, 143}, Case{SIGHUP, 129}, Case{SIGINT, 0}}) {
    SCOPED_TRACE(std::string(input) + " signal " + std::to_string(c.signal_number));
    const int in = ::open(input, O_RDONLY | O_CLOEXEC);
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    const pid_t program = start_program({}, in, out);
    ::close(in);
    ::close(out);
    // The handlers are in place and the program is deep in its reading.
    EXPECT_TRUE(eventually([&] {
      return catches_signal(program, SIGINT) && bytes_read(program).value_or(deep) >= deep;
    }));
    EXPECT_FALSE(wait_for_exit(program, 0ms).has_value()) << "the endless input ended";
    ::kill(program, c.signal_number);
    const auto status = wait_for_exit(program, patience);
    if (!status) ::kill(program, SIGKILL), wait_for_exit(program, patience);
    ASSERT_TRUE(status.has_value()) << "the signal did not end the program";
    EXPECT_EQ(*status, c.status);
  }
}

// Where the program stands in its standard input, from /proc; the `or_else`
// where /proc does not show it.
long long input_position(pid_t program, long long or_else) {
  std::FILE* info = std::fopen(("/proc/" + std::to_string(program) + "/fdinfo/0").c_str(), "r");
  if (info == nullptr) return or_else;
  long long position = or_else;
  char line[256];
  while (std::fgets(line, sizeof line, info) != nullptr) {
    if (std::sscanf(line, "pos: %lld", &position) == 1) break;
  }
  std::fclose(info);
  return position;
}

// How many pipes `program` holds beside its standard streams, when Linux
// shows its descriptors.
int pipes_held(pid_t program) {
  int pipes = 0;
  for (const OpenFile& file : open_file_targets(program)) {
    if (file.fd > STDERR_FILENO && file.target.starts_with("pipe:")) ++pipes;
  }
  return pipes;
}

// An endless input line from a file, with the output to a file: nothing
// waits, so no wake-up pipe is made, and the break stands on the flag that
// the interrupt sets and that is looked at after each block read. It is
// acted on as a break, whether it comes as soon as it is caught (at the
// first blocks) or deep in the reading.
TEST(Hostile, BreakDuringAnEndlessFileWithNothingThatWaits) {
  const SparseFile long_file;
  ASSERT_TRUE(long_file.made());
  ASSERT_TRUE(long_file.long_enough());
  char output_file[] = "/tmp/quilby-e2e-out-XXXXXX";
  const int made = ::mkstemp(output_file);
  ASSERT_GE(made, 0);
  ::close(made);
  // How far into the file the break comes: as soon as the handler is in
  // place, after the first blocks, deep in the reading.
  for (const long long read_so_far : {0ll, 1ll, deep}) {
    SCOPED_TRACE("break after " + std::to_string(read_so_far) + " bytes");
    const int out = ::open(output_file, O_RDWR | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(out, 0);
    const int in = ::open(long_file.path(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    const pid_t program = start_program({}, in, out);
    ::close(in);
    EXPECT_TRUE(eventually([&] {
      return catches_signal(program, SIGINT) && input_position(program, deep) >= read_so_far;
    }, patience));
    if (read_so_far == deep && std::filesystem::exists("/proc/self/fd")) {
      EXPECT_EQ(pipes_held(program), 0) << "the run has a pipe to wake it: the flag alone is not what is tried";
    }
    ::kill(program, SIGINT);
    const auto status = wait_for_exit(program, patience);
    if (!status) ::kill(program, SIGKILL), wait_for_exit(program, patience);
    ::lseek(out, 0, SEEK_SET);
    const std::string bytes = read_all(out);
    ::close(out);
    ASSERT_TRUE(status.has_value()) << "the break did not end the program";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(ends_with(bytes, "*Break*")) << bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), 80));
  }
  ::unlink(output_file);
}

// Standard output a pipe whose reader stalls: the end signals end the
// program at once; the break writes "*Break*" as soon as the pipe takes it,
// and an end signal still ends it while it waits to.
TEST(Hostile, SignalsWhileTheOutputStalls) {
  struct Case {
    const char* name;
    std::vector<int> signals;
    int status;
    bool ends_with_break;
  };
  const Case cases[] = {
      {"SIGTERM", {SIGTERM}, 143, false},
      {"SIGHUP", {SIGHUP}, 129, false},
      {"SIGINT", {SIGINT}, 0, true},
      {"SIGINT then SIGTERM", {SIGINT, SIGTERM}, 143, false},
  };
  const std::string entries(400000, '\r');  // far more output than a pipe holds
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe input;
    Pipe output;
    ASSERT_GE(input.ends[0], 0);
    ASSERT_GE(output.ends[0], 0);
    const pid_t program = start_program({}, input.ends[0], output.ends[1]);
    input.close_reader();
    output.close_writer();
    std::thread feeder([&] {
      std::size_t written = 0;
      while (written < entries.size()) {
        const ssize_t n = ::write(input.ends[1], entries.data() + written, entries.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
      }
      input.close_writer();
    });
    // Stuck in a write: the pipe has not a page of room, and the program
    // sleeps in poll for it.
    int capacity = ::fcntl(output.ends[0], F_GETPIPE_SZ);
    if (capacity <= 0) capacity = 65536;
    EXPECT_TRUE(eventually([&] {
      int held = 0;
      ::ioctl(output.ends[0], FIONREAD, &held);
      return held >= capacity - 4096 && sleeps_in_poll(program);
    }, patience)) << "the program is not held by its output";
    for (std::size_t i = 0; i < c.signals.size(); ++i) {
      const long slept = sleeps_so_far(program);
      ::kill(program, c.signals[i]);
      // Before the next signal, the program has taken this one and waits
      // again for room.
      if (i + 1 < c.signals.size()) {
        EXPECT_TRUE(eventually([&] { return sleeps_so_far(program) > slept && sleeps_in_poll(program); },
                               patience));
      }
    }
    std::optional<int> status;
    std::string bytes;
    if (c.ends_with_break) {
      // The break is given; its text waits for room in the pipe.
      bytes = read_all(output.ends[0]);
      status = wait_for_exit(program, patience);
    } else {
      // Nobody reads: the program must end all the same.
      status = wait_for_exit(program, patience);
      bytes = read_all(output.ends[0]);
    }
    if (!status) {
      ::kill(program, SIGKILL);
      wait_for_exit(program, patience);
    }
    output.close_reader();
    feeder.join();
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, c.status);
    EXPECT_EQ(ends_with(bytes, "*Break*"), c.ends_with_break) << bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), 80));
    EXPECT_LT(bytes.size(), entries.size() * 10) << "every entry was answered";
  }
}

// Both standard streams pipes that their owner left non-blocking: the
// program waits for them and writes the bytes of a blocking run.
TEST(Hostile, NonBlockingStreams) {
  Pipe input;
  Pipe output;
  ASSERT_GE(input.ends[0], 0);
  for (const int fd : {input.ends[0], output.ends[1]}) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  const pid_t program = start_program({}, input.ends[0], output.ends[1]);
  // The test keeps a reader of its own, only to see the pipe emptied.
  const int unread = ::dup(input.ends[0]);
  ::fcntl(output.ends[0], F_SETFL, ::fcntl(output.ends[0], F_GETFL) | O_NONBLOCK);
  input.close_reader();
  output.close_writer();
  // The input comes in pieces; after each the program finds none and waits.
  const std::string entries = golden("session.in");
  std::string bytes;
  const auto take_output = [&] {
    char block[512];
    for (ssize_t n; (n = ::read(output.ends[0], block, sizeof block)) > 0;) {
      bytes.append(block, static_cast<std::size_t>(n));
    }
  };
  for (std::size_t at = 0; at < entries.size(); at += 7) {
    const std::string piece = entries.substr(at, 7);
    ASSERT_EQ(::write(input.ends[1], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    EXPECT_TRUE(eventually([&] {
      int left = 0;
      ::ioctl(unread, FIONREAD, &left);
      return left == 0 && sleeps_in_poll(program);
    }, patience)) << "the piece at " << at << " was not taken";
    take_output();
  }
  ::close(unread);
  input.close_writer();
  // The rest as it comes, until the program has ended and closed its end.
  for (;;) {
    char block[512];
    const ssize_t n = ::read(output.ends[0], block, sizeof block);
    if (n == 0) break;
    if (n > 0) bytes.append(block, static_cast<std::size_t>(n));
    if (n < 0 && errno != EAGAIN) break;
    if (n < 0) {
      pollfd ready{output.ends[0], POLLIN, 0};
      ::poll(&ready, 1, -1);
    }
  }
  const auto status = wait_for_exit(program, patience);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(bytes, golden("session.out"));
}

// A signal that the caller set to be ignored (nohup's hang-up, the
// interrupt of a background job) stays ignored; the others still count.
TEST(Hostile, InheritedIgnoredSignalsStayIgnored) {
  for (const int ignored : {SIGHUP, SIGINT, SIGTERM}) {
    SCOPED_TRACE(ignored);
    Pipe input;  // held open and empty: the program waits for its first line
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t program = start_program({.ignored = {ignored}}, input.ends[0], out);
    ::close(out);
    input.close_reader();
    const int other = ignored == SIGTERM ? SIGHUP : SIGTERM;
    // Started: it waits for its first line, with its handlers in place.
    ASSERT_TRUE(eventually([&] { return catches_signal(program, other) && sleeps_in_poll(program); },
                           patience));
    // An ignored signal is dropped as it is sent: the program sleeps on,
    // where a signal it caught would have woken it.
    const long slept = sleeps_so_far(program);
    ::kill(program, ignored);
    EXPECT_TRUE(sleeps_in_poll(program) && sleeps_so_far(program) == slept) << "an ignored signal woke it";
    EXPECT_FALSE(wait_for_exit(program, 0ms).has_value()) << "an ignored signal ended it";
    ::kill(program, other);
    ::kill(program, other);
    const auto status = wait_for_exit(program, patience);
    if (!status) ::kill(program, SIGKILL), wait_for_exit(program, patience);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 128 + other);
  }
}

// Output past the file size limit (ulimit -f) is a full disk: a device
// failure with status 1, not a process killed by SIGXFSZ.
TEST(Hostile, FileSizeLimitIsADiskFull) {
  constexpr long limit = 65536;
  const ProgramRun run =
      run_program({.input = std::string(200000, '\r'), .file_size_limit = limit});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output.size(), static_cast<std::size_t>(limit));
}

}  // namespace
}  // namespace quilby::testing

// The devices around the terminal, with the real program: the printer file
// created, its open broken into by a signal; a redirected input from a
// pipe whose reads a key or the break breaks into; a terminal that reports
// its size as 0x0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>
#if defined(__APPLE__)
#include <util.h>
#else
#include <pty.h>
#endif

#include <cstdlib>
#include <fstream>
#include <string>

#include "pty/program_screen.h"

namespace quilby::pty {
namespace {

// A directory of the test's own, removed with what is in it.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    char name[] = "/tmp/quilby-pty-dir-XXXXXX";
    if (::mkdtemp(name) != nullptr) path_ = name;
  }
  ~ScratchDirectory() {
    if (path_.empty()) return;
    for (const std::string& file : made_) ::unlink(file.c_str());
    ::rmdir(path_.c_str());
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // A path in the directory; nothing is made there.
  std::string file(const std::string& name) {
    made_.push_back(path_ + "/" + name);
    return made_.back();
  }
  bool ready() const { return !path_.empty(); }

 private:
  std::string path_;
  std::vector<std::string> made_;
};

std::string contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool screen_holds(const Session& session, const std::string& text) {
  return session.screen().find(text) != std::string::npos;
}

void expect_exit(const std::optional<JobState>& end, int status) {
  ASSERT_TRUE(end.has_value()) << "the program did not end";
  EXPECT_EQ(end->kind, JobState::Kind::exited);
  EXPECT_EQ(end->value, status);
}

// Printer echo on, then an entry: its echo is written before the next wait.
void echo_an_entry(Session& session) {
  session.press(Stroke::echo_key);
  session.type("1\r");
}

const std::string answer = " 1 HOURS,   0 MINUTES,   0 SECONDS";

// QUILBY_PRINTER naming a file that is not there yet: it is created, and
// takes the echo.
TEST(PtyPrinter, FileThatIsNotThereIsCreated) {
  ScratchDirectory directory;
  ASSERT_TRUE(directory.ready());
  const std::string printer = directory.file("printer");
  Session session(on(Keyboard::legacy, {"QUILBY_PRINTER=" + printer}));
  ASSERT_TRUE(waits_at_prompt(session, 3));
  echo_an_entry(session);
  ASSERT_TRUE(waits_at_prompt(session, 7)) << session.screen();
  EXPECT_TRUE(session.wait_until([&] { return contents(printer).find(answer) != std::string::npos; }))
      << "the printer holds: " << contents(printer);
  EXPECT_EQ(contents(printer).rfind("1\r", 0), 0u);
}

// Whether the fault library is loaded in `pid`: a program linked
// statically loads none.
bool fault_library_loaded(pid_t pid) {
  return contents("/proc/" + std::to_string(pid) + "/maps").find(QUILBY_FAULT_SHIM) != std::string::npos;
}

// An open of the printer that a signal broke into (EINTR) is made again.
TEST(PtyPrinter, OpenBrokenIntoIsMadeAgain) {
  ScratchDirectory directory;
  ASSERT_TRUE(directory.ready());
  const std::string printer = directory.file("printer");
  Session session(on(Keyboard::legacy,
                     {"QUILBY_PRINTER=" + printer, std::string("LD_PRELOAD=") + QUILBY_FAULT_SHIM,
                      "QUILBY_FAULTS=open:" + printer + ":1:EINTR", "ASAN_OPTIONS=verify_asan_link_order=0"}));
  ASSERT_TRUE(waits_at_prompt(session, 3));
  if (!fault_library_loaded(session.pid())) GTEST_SKIP() << "the program is linked statically: no fault library";
  echo_an_entry(session);
  ASSERT_TRUE(waits_at_prompt(session, 7)) << session.screen();
  EXPECT_TRUE(session.wait_until([&] { return contents(printer).find(answer) != std::string::npos; }))
      << "the printer holds: " << contents(printer) << "\n" << session.screen();
}

// A pipe as the redirected input, with the terminal as the screen and the
// keyboard; the test holds its writing end.
class InputPipe {
 public:
  InputPipe() : path_(directory_.file("input")) {
    // Opened for reading too, so that neither open waits for the other.
    if (directory_.ready() && ::mkfifo(path_.c_str(), 0600) == 0) {
      fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    }
  }
  ~InputPipe() { close(); }
  InputPipe(const InputPipe&) = delete;
  InputPipe& operator=(const InputPipe&) = delete;

  bool ready() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  void write(std::string_view bytes) const { ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // Whether the program has read every byte written.
  bool taken() const {
    int left = -1;
    return ::ioctl(fd_, FIONREAD, &left) == 0 && left == 0;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  ScratchDirectory directory_;
  std::string path_;
  int fd_ = -1;
};

Options reading(const InputPipe& input) {
  Options options;
  options.input_file = input.path();
  return options;
}

// Whether the program has read every key typed on its terminal (its
// standard output).
bool keys_taken(pid_t pid) {
  const int terminal = ::open(("/proc/" + std::to_string(pid) + "/fd/1").c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  int left = -1;
  const bool none = terminal >= 0 && ::ioctl(terminal, FIONREAD, &left) == 0 && left == 0;
  if (terminal >= 0) ::close(terminal);
  return none;
}

// A key on the terminal breaks into the read of the pipe, which then
// returns nothing: that is no end of the input, and the entry goes on.
TEST(PtyRedirectedInput, ReadBrokenIntoWithNothingIsNoEnd) {
  InputPipe input;
  ASSERT_TRUE(input.ready());
  Session session(reading(input));
  ASSERT_TRUE(session.wait_for_row(3, prompt_shown)) << session.screen();
  input.write("12");
  ASSERT_TRUE(session.wait_until([&] { return input.taken(); }));
  session.type("x");
  ASSERT_TRUE(session.wait_until([&] { return keys_taken(session.pid()); }));
  input.write("\r");
  ASSERT_TRUE(session.wait_for_row(5, result_row(" 12 HOURS,   0 MINUTES,   0 SECONDS"))) << session.screen();
  EXPECT_EQ(session.row(3), prompt + "12");
  // The key's wake-up breaks into a read by now, at the latest the one
  // after this answer: the next entry is read all the same.
  input.write("2\r");
  ASSERT_TRUE(session.wait_for_row(9, result_row(" 2 HOURS,   0 MINUTES,   0 SECONDS"))) << session.screen();
  input.close();
  ASSERT_TRUE(session.wait_until([&] { return screen_holds(session, "Input past end of file in line 10"); }))
      << session.screen();
  expect_exit(session.wait_for_end(), 0);
}

// A break while the read of the pipe waits shows what was read of the line
// before "*Break*".
TEST(PtyRedirectedInput, BreakShowsWhatWasRead) {
  InputPipe input;
  ASSERT_TRUE(input.ready());
  Session session(reading(input));
  ASSERT_TRUE(session.wait_for_row(3, prompt_shown)) << session.screen();
  input.write("12");
  ASSERT_TRUE(session.wait_until([&] { return input.taken(); }));
  session.signal(SIGINT);
  ASSERT_TRUE(session.wait_for_row(3, prompt + "12*Break*")) << session.screen();
  expect_exit(session.wait_for_end(), 0);
}

// The program on a terminal that reports its size as 0x0, as a bare
// pseudo-terminal does: shown through libvterm at 80x25.
class ZeroSizedTerminal {
 public:
  ZeroSizedTerminal() {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    program_ = ::fork();
    if (program_ == 0) {
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      for (int fd = 0; fd <= 2; ++fd) ::dup2(slave_, fd);
      for (int signal_number = 1; signal_number < NSIG; ++signal_number) ::signal(signal_number, SIG_DFL);
      char name[] = "quilby";
      char* argv[] = {name, nullptr};
      char term[] = "TERM=xterm";
      char* env[] = {term, nullptr};
      ::execve(QUILBY_BINARY, argv, env);
      ::_exit(127);
    }
    vt_ = vterm_new(25, 80);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~ZeroSizedTerminal() {
    if (program_ > 0 && !ended_) {
      ::kill(program_, SIGKILL);
      ::waitpid(program_, nullptr, 0);
    }
    if (vt_ != nullptr) vterm_free(vt_);
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  ZeroSizedTerminal(const ZeroSizedTerminal&) = delete;
  ZeroSizedTerminal& operator=(const ZeroSizedTerminal&) = delete;

  bool started() const { return program_ > 0 && vt_ != nullptr; }
  bool reports_zero_size() const {
    winsize size{};
    return ::ioctl(slave_, TIOCGWINSZ, &size) == 0 && size.ws_row == 0 && size.ws_col == 0;
  }
  void send(std::string_view bytes) const { ::write(master_, bytes.data(), bytes.size()); }

  // Shows what the program sent until `row` reads `text`.
  bool wait_for_row(int row, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (this->row(row) != text) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      pollfd ready{master_, POLLIN, 0};
      ::poll(&ready, 1, 20);
      char bytes[4096];
      for (ssize_t n; (n = ::read(master_, bytes, sizeof bytes)) > 0;) {
        vterm_input_write(vt_, bytes, static_cast<std::size_t>(n));
      }
    }
    return true;
  }
  std::string row(int row) const {
    std::string text;
    for (int column = 0; column < 80; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
      text += cell.chars[0] == 0 ? ' ' : cell.chars[0] < 0x80 ? static_cast<char>(cell.chars[0]) : '?';
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // The exit status after `signal_number`.
  int end_with(int signal_number) {
    ::kill(program_, signal_number);
    int status = 0;
    ::waitpid(program_, &status, 0);
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t program_ = -1;
  bool ended_ = false;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

// A terminal that reports 0x0 is drawn as 80x25: the title on row 1, the
// prompt on row 3, the function-key line (Ctrl+T) on row 25 out to its
// last key.
TEST(PtyZeroSize, DrawnAs80x25) {
  ZeroSizedTerminal terminal;
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.reports_zero_size());
  ASSERT_TRUE(terminal.wait_for_row(3, prompt_shown)) << terminal.row(1);
  EXPECT_EQ(terminal.row(1), title);
  terminal.send("\x14");  // Ctrl+T
  EXPECT_TRUE(terminal.wait_for_row(25, "1       2       3       4       5       6       7       8       9       10"))
      << terminal.row(25);
  EXPECT_EQ(terminal.end_with(SIGTERM), 143);
}

}  // namespace
}  // namespace quilby::pty

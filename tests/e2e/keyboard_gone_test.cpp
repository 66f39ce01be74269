// A terminal that is gone as a keyboard ends the program as a failed device
// does: "Device I/O error", exit status 1. The program runs on a
// pseudo-terminal that is not its controlling terminal, with the hang-up
// signal ignored as under nohup, so that no signal ends it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>
#if __has_include(<pty.h>)
#include <pty.h>
#else
#include <util.h>
#endif

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "e2e/run_program.h"

namespace {

using namespace std::chrono_literals;
using quilby::testing::ProgramOptions;
using quilby::testing::start_program;
using quilby::testing::wait_for_exit;

constexpr auto patience = 10s;

// The terminal's other end, where the test reads what the program shows.
class Terminal {
 public:
  Terminal() {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // The program must not hold the terminal open from this end.
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  }
  ~Terminal() {
    hang_up();
    if (slave_ >= 0) ::close(slave_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  int slave() const { return slave_; }
  std::string slave_path() const { return ::ptsname(master_); }
  // The program has the slave; the test keeps none of it.
  void let_go_of_slave() {
    ::close(slave_);
    slave_ = -1;
  }

  // Reads what the program shows until it holds `text`.
  bool wait_for(const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (shown_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= until) return false;
      read_shown(10);
    }
    return true;
  }
  // Typed all at once, as a paste: what the terminal does not take yet goes
  // as the program reads on, its output read meanwhile.
  void type(std::string_view bytes) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!bytes.empty() && std::chrono::steady_clock::now() < until) {
      const ssize_t n = ::write(master_, bytes.data(), bytes.size());
      if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
      read_shown(n > 0 ? 0 : 10);
    }
  }
  // Everything shown until the program's end, and the end's status.
  std::optional<int> drain_until_exit(pid_t program) {
    const auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
      if (read_shown(10)) continue;
      if (const auto status = wait_for_exit(program, 0ms)) {
        while (read_shown(0)) {
        }
        return status;
      }
      if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    }
  }
  void hang_up() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  const std::string& shown() const { return shown_; }

 private:
  // What the program showed, when there is some within `timeout_ms`.
  bool read_shown(int timeout_ms) {
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, timeout_ms) != 1) return false;
    char bytes[4096];
    const ssize_t n = ::read(master_, bytes, sizeof bytes);
    if (n <= 0) return false;
    shown_.append(bytes, static_cast<std::size_t>(n));
    return true;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string shown_;
};

const std::string prompt = "decimal:";

ProgramOptions nohup() {
  ProgramOptions options;
  options.environment = {"TERM=xterm"};
  options.ignored = {SIGHUP};
  return options;
}

// Closed while the program waits at the prompt, during a paste, and with
// printer echo on: each ends the program with status 1.
TEST(KeyboardGone, AClosedTerminalEndsTheProgram) {
  char printer[] = "/tmp/quilby-gone-printer-XXXXXX";
  const int printer_fd = ::mkstemp(printer);
  ASSERT_GE(printer_fd, 0);
  ::close(printer_fd);
  struct Case {
    const char* name;
    std::string before_closing;
    bool echo;
  };
  std::string paste;
  for (int i = 0; i < 10000; ++i) paste += "1\r";
  const Case cases[] = {
      {"idle", "", false},
      {"during a paste", paste, false},
      // Ctrl+PrintScreen as kitty sends it, which any terminal's keys decode.
      {"printer echo on", "\x1b[57361;5u2.75\r", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal terminal;
    ProgramOptions options = nohup();
    options.environment.push_back(std::string("QUILBY_PRINTER=") + printer);
    const pid_t program = start_program(options, terminal.slave(), terminal.slave(), terminal.slave());
    terminal.let_go_of_slave();
    ASSERT_TRUE(terminal.wait_for(prompt)) << terminal.shown();
    terminal.type(c.before_closing);
    if (c.echo) {
      ASSERT_TRUE(terminal.wait_for("45 MINUTES")) << terminal.shown();
    }
    terminal.hang_up();
    const std::optional<int> status = wait_for_exit(program, patience);
    EXPECT_EQ(status, std::optional<int>(1)) << "the program did not end";
    if (!status) {
      ::kill(program, SIGKILL);
      wait_for_exit(program, patience);
    }
  }
  std::ifstream echoed(printer);
  std::stringstream text;
  text << echoed.rdbuf();
  EXPECT_NE(text.str().find("2.75"), std::string::npos) << "the echo did not reach the printer: " << printer << ": " << text.str();
  ::unlink(printer);
}

// Standard input a terminal opened for writing alone, and a terminal whose
// reads fail (at the first key): the keyboard cannot be read, which ends
// the program with its report, the terminal given back.
TEST(KeyboardGone, AKeyboardThatCannotBeReadEndsTheProgram) {
  struct Case {
    const char* name;
    bool write_only;
    const char* faults;
  };
  const Case cases[] = {
      {"opened write-only", true, ""},
      {"reads fail", false, "read:0:1+:EIO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.faults != '\0' && quilby::testing::testing_another_build()) continue;
    Terminal terminal;
    ProgramOptions options = nohup();
    options.faults = c.faults;
    const int input = c.write_only ? ::open(terminal.slave_path().c_str(), O_WRONLY | O_NOCTTY)
                                   : terminal.slave();
    ASSERT_GE(input, 0);
    const pid_t program = start_program(options, input, terminal.slave(), terminal.slave());
    if (c.write_only) ::close(input);
    terminal.let_go_of_slave();
    if (!c.write_only) {
      ASSERT_TRUE(terminal.wait_for(prompt)) << terminal.shown();
      terminal.type("1");
    }
    const auto status = terminal.drain_until_exit(program);
    EXPECT_EQ(status, std::optional<int>(1)) << terminal.shown();
    EXPECT_NE(terminal.shown().find("Device I/O error"), std::string::npos) << terminal.shown();
    // Given back: autowrap on and the cursor shown after the last frame.
    EXPECT_NE(terminal.shown().rfind("\x1b[?7h"), std::string::npos);
    EXPECT_GT(terminal.shown().rfind("\x1b[?25h"), terminal.shown().rfind("\x1b[?25l"));
    if (!status) ::kill(program, SIGKILL);
  }
}

}  // namespace

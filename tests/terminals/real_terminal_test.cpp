// The program in real terminals, st, rxvt-unicode, xterm and tmux inside
// xterm, on a virtual X
// display (Xvfb), typed at with real key events (xdotool). Each terminal
// runs a session script: it notes the terminal's settings, its cursor's
// colour and the bytes of a few keys, runs quilby through script(1), which
// records what quilby draws, and notes them all again after it. The test
// reads the record back through libvterm as the screen, types the editing
// keys that these terminals send in their own way, and waits for each
// answer on the screen; then it compares the terminal after the program
// with the terminal before it. A terminal or tool that is missing skips
// its test with the reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long a state may take to show before the test gives up on it. The
// waits end as soon as the state shows.
constexpr auto patience = 30s;

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

pid_t spawn(const std::vector<std::string>& arguments, int out_fd = -1) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Runs a tool to its end; its standard output.
std::string run(const std::vector<std::string>& arguments) {
  int ends[2];
  if (::pipe(ends) != 0) return {};
  const pid_t pid = spawn(arguments, ends[1]);
  ::close(ends[1]);
  std::string out;
  char block[256];
  for (ssize_t got; (got = ::read(ends[0], block, sizeof block)) > 0;) out.append(block, static_cast<std::size_t>(got));
  ::close(ends[0]);
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool wait_until(const std::function<bool()>& condition, Clock::duration limit = patience) {
  const auto until = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);  // a poll, not a wait for a state
  }
  return true;
}

// The rows of the screen that `bytes`, sent to an 80x25 terminal, leave.
std::vector<std::string> screen_of(const std::string& bytes) {
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt, bytes.data(), bytes.size());
  std::vector<std::string> rows;
  for (int row = 0; row < 25; ++row) {
    std::string text;
    for (int column = 0; column < 80; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, {row, column}, &cell);
      const std::uint32_t c = cell.chars[0];
      text += c == 0 ? ' ' : c < 0x80 ? static_cast<char>(c) : '?';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    rows.push_back(text);
  }
  vterm_free(vt);
  return rows;
}

// The session that runs in the terminal. ask_colour: the cursor's colour
// as the terminal tells it (nothing when it does not), read up to the
// device attributes that every terminal answers after it. probe_keys: the
// bytes of the keys typed after its mark, up to an x.
constexpr const char* session_script = R"script(#!/bin/sh
cd "$1"
ask_colour() {
  saved=$(stty -g); stty raw -echo min 1 time 0
  printf '\033]12;?\007\033[c'
  reply=""
  while :; do
    c=$(dd bs=1 count=1 2>/dev/null)
    reply="$reply$c"
    case "$reply" in *'[?'*c) break;; esac
  done
  stty "$saved"
  printf '%s' "$reply" | tr -d '\033\007' | sed 's/\[?[0-9;]*c$//' > "$1"
}
probe_keys() {
  saved=$(stty -g); stty raw -echo min 1 time 0
  printf '%s' "$1"
  keys=""
  while :; do
    c=$(dd bs=1 count=1 2>/dev/null | od -An -tx1 | tr -d ' ')
    keys="$keys $c"
    [ "$c" = 78 ] && break
  done
  stty "$saved"
  echo "$keys" > "$2"
}
ask_colour colour_before
probe_keys 'KEYS BEFORE>' keys_before
stty -a > stty_before
"$2"
echo $? > status
# Keys typed at the closing prompt while it discarded those before it.
saved=$(stty -g); stty -icanon min 0 time 0
while [ -n "$(dd bs=64 count=1 2>/dev/null)" ]; do :; done
stty "$saved"
stty -a > stty_after
ask_colour colour_after
probe_keys 'KEYS AFTER>' keys_after
touch done
)script";

struct TerminalCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;  // before -e
  bool in_tmux = false;                // the session runs in tmux inside the terminal
};

void PrintTo(const TerminalCase& terminal, std::ostream* os) { *os << terminal.program; }

class RealTerminal : public ::testing::TestWithParam<TerminalCase> {
 protected:
  void SetUp() override {
    for (const std::string& tool : {std::string(GetParam().program), std::string("Xvfb"),
                                    std::string("xdotool"), std::string("script")}) {
      if (!on_path(tool)) {
        GTEST_SKIP() << tool << " is missing (Debian packages stterm, rxvt-unicode, xterm, xvfb, xdotool): not tried";
      }
    }
    char pattern[] = "/tmp/quilby_real_terminal_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ + "/session.sh") << session_script;
    start_display();
    ASSERT_FALSE(display_.empty()) << "Xvfb gave no display";
    ::setenv("DISPLAY", display_.c_str(), 1);
    std::vector<std::string> command = {GetParam().program};
    command.insert(command.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const std::string session = "sh " + dir_ + "/session.sh " + dir_ + " " + QUILBY_BINARY;
    if (GetParam().in_tmux) {
      if (!on_path("tmux")) GTEST_SKIP() << "tmux is missing: not tried";
      tmux_socket_ = "quilby-test-" + std::to_string(::getpid());
      command.insert(command.end(), {"-e", "tmux", "-L", tmux_socket_, "-f", "/dev/null", "new-session",
                                     "script -q -f -O " + dir_ + "/quilby.log -c '" + session + "'"});
    } else {
      command.insert(command.end(), {"-e", "script", "-q", "-f", "-O", dir_ + "/quilby.log", "-c", session});
    }
    terminal_ = spawn(command);
    ASSERT_GT(terminal_, 0);
    // A terminal that could not start has no window to wait for.
    window_ = run({"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(terminal_)});
    if (const std::size_t end = window_.find('\n'); end != std::string::npos) window_.resize(end);
    ASSERT_FALSE(window_.empty());
    run({"xdotool", "windowfocus", "--sync", window_});
  }

  void TearDown() override {
    if (!tmux_socket_.empty()) run({"tmux", "-L", tmux_socket_, "kill-server"});
    // The terminal is done with: killed outright, since a terminal may hold
    // SIGTERM blocked in a wait of its own once its session has ended (an
    // xterm was seen so, and the wait for it never ended).
    if (terminal_ > 0) {
      ::kill(terminal_, SIGKILL);
      ::waitpid(terminal_, nullptr, 0);
    }
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  void start_display() {
    int ends[2];
    if (::pipe(ends) != 0) return;
    server_ = spawn({"Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    ::close(ends[1]);
    std::string number;
    char c;
    while (::read(ends[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ends[0]);
    if (!number.empty()) display_ = ":" + number;
  }

  void keys(const std::vector<std::string>& names) {
    std::vector<std::string> command = {"xdotool", "key", "--clearmodifiers"};
    command.insert(command.end(), names.begin(), names.end());
    run(command);
  }

  std::string file(const std::string& name) const { return read_file(dir_ + "/" + name); }
  std::string record() const { return file("quilby.log"); }

  // A row of quilby's screen holds `text`.
  bool shows(const std::string& text) const {
    for (const std::string& row : screen_of(record())) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::string screen() const {
    std::string text;
    for (const std::string& row : screen_of(record())) text += "|" + row + "\n";
    return text;
  }

  // One entry typed with these keys, and its answer waited for.
  void expect_entry(const std::vector<std::string>& typed, const std::string& answer) {
    SCOPED_TRACE(answer);
    keys(typed);
    EXPECT_TRUE(wait_until([&] { return shows(answer); })) << screen();
  }

  std::string dir_;
  std::string display_;
  std::string window_;
  std::string tmux_socket_;
  pid_t server_ = -1;
  pid_t terminal_ = -1;
};

TEST_P(RealTerminal, EditingKeysAndTheTerminalGivenBack) {
  ASSERT_TRUE(wait_until([&] { return record().find("KEYS BEFORE>") != std::string::npos; }));
  keys({"Delete", "Left", "KP_Home", "x"});
  ASSERT_TRUE(wait_until([&] { return !file("keys_before").empty(); }));
  ASSERT_TRUE(wait_until([&] { return shows("Enter hours as decimal:"); })) << screen();

  // st: Ins and Del (CSI 2 ~ and CSI 3 ~ in the keypad transmit mode).
  expect_entry({"3", "4", "Home", "Insert", "1", "Return"}, "134 HOURS");
  expect_entry({"3", "4", "5", "6", "BackSpace", "Home", "Delete", "Return"}, "45 HOURS");
  // Ctrl+End deletes to the end (st: CSI 1 ; 5 F; rxvt-unicode: CSI 8 ^).
  expect_entry({"2", "9", "9", "Home", "Right", "ctrl+End", "Return"}, " 2 HOURS");
  // rxvt-unicode: Ctrl+Left and Ctrl+Right (ESC O d, ESC O c).
  expect_entry({"1", "2", "space", "3", "4", "space", "5", "6", "ctrl+Left", "9", "Home", "ctrl+Right", "7",
                "Return"},
               "127496 HOURS");

  keys({"ctrl+c"});
  ASSERT_TRUE(wait_until([&] { return shows("Hit any key to return to system"); })) << screen();
  // The closing prompt discards the keys typed before it waits: a key may
  // come too early, and then another is typed.
  const auto ended = [&] { return ::access((dir_ + "/status").c_str(), F_OK) == 0; };
  for (int attempt = 0; attempt < 30 && !ended(); ++attempt) {
    keys({"space"});
    wait_until(ended, 1s);
  }
  ASSERT_TRUE(wait_until([&] { return record().find("KEYS AFTER>") != std::string::npos; })) << screen();
  keys({"Delete", "Left", "KP_Home", "x"});
  ASSERT_TRUE(wait_until([&] { return ::access((dir_ + "/done").c_str(), F_OK) == 0; }));

  EXPECT_EQ(file("status"), "0\n");
  EXPECT_EQ(file("stty_after"), file("stty_before"));
  // The keys send what they sent before: the keypad transmit mode is off.
  EXPECT_EQ(file("keys_after"), file("keys_before"));
  // The cursor's colour as it was (rxvt-unicode tells none).
  EXPECT_EQ(file("colour_after"), file("colour_before"));
  std::string probed = file("keys_before");
  if (!probed.empty() && probed.back() == '\n') probed.pop_back();
  std::printf("%s: Delete, Left, keypad Home, x send%s; the cursor's colour told: \"%s\"\n", GetParam().name,
              probed.c_str(), file("colour_before").c_str());
}

INSTANTIATE_TEST_SUITE_P(Terminals, RealTerminal,
                         ::testing::Values(TerminalCase{"st", "st", {"-g", "80x25"}},
                                           TerminalCase{"rxvt_unicode", "urxvt", {"-geometry", "80x25"}},
                                           TerminalCase{"xterm", "xterm", {"-geometry", "80x25"}},
                                           TerminalCase{"tmux_in_xterm", "xterm", {"-geometry", "80x25"}, true}),
                         [](const ::testing::TestParamInfo<TerminalCase>& terminal) { return terminal.param.name; });

}  // namespace

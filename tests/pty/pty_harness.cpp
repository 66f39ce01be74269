/*
 * Runs a program as a foreground job on a pseudo-terminal and plays both the terminal and the user
 * to it. The constructor forks a small shell that leads the session on the slave side, and the
 * shell forks the program and sends pid and state changes back through a pipe. The harness has no
 * thread of its own: output, answers to queries and job reports move when a wait or a blocked send
 * calls pump, so what the accessors show is as old as the last pump. Output goes both into a raw
 * log and into libvterm, which keeps the screen that rows, colours and cursor are read from. The
 * functions at the end encode keys for the chosen keyboard, check raw output for unexpected
 * sequences and read results back from a file.
 */
#include "pty/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>
#if defined(__APPLE__)
#include <util.h>
#else
#include <pty.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "platform/cp437.h"
#include "support/fresh_signals.h"
#include "support/process_state.h"

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace quilby::pty {
namespace {

using Clock = std::chrono::steady_clock;

// What the job-control shell tells the harness, one record per event.
struct Report {
  // Records have one fixed size, far below what a pipe writes atomically, so a reader gets whole
  // records and needs no framing.
  enum Kind : int { started, status };
  int kind;
  int value;  // the program's pid, or a wait status
};

// Covers processes that call exec. The harness's shell is forked without exec, so run_shell has to
// close inherited descriptors itself.
void set_cloexec(int fd) { ::fcntl(fd, F_SETFD, FD_CLOEXEC); }

// Retries only a write that a signal interrupted; the shell is sent SIGUSR1 and SIGUSR2 at moments
// it does not choose.
void write_report(int fd, Report report) {
  while (::write(fd, &report, sizeof report) < 0 && errno == EINTR) {
  }
}

// Builds the environment in the harness, before the fork. The caller's own environment passes
// through except for the names the harness decides, so a developer's terminal type or printer
// setting cannot change a test.
std::vector<std::string> program_environment(const Options& options) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The program's only setting, the printer, and the terminal type are
    // the harness's to choose.
    if (text.starts_with("NO87=") || text.starts_with("QUILBY_PRINTER=") ||
        text.starts_with("TERM=")) {
      continue;
    }
    entries.emplace_back(text);
  }
  // Only Keyboard::kitty announces itself by name. The silent and late_kitty keyboards get the
  // same TERM as legacy and differ from it only in how answer_queries treats them.
  entries.emplace_back(options.keyboard == Keyboard::kitty ? "TERM=xterm-kitty"
                                                           : "TERM=xterm-256color");
  for (const std::string& entry : options.environment) entries.push_back(entry);
  // LD_PRELOAD works through the dynamic loader, which is why exec_program starts
  // QUILBY_DYNAMIC_BINARY instead of QUILBY_BINARY whenever faults are given.
  if (!options.faults.empty()) {
    entries.push_back(std::string("LD_PRELOAD=") + QUILBY_FAULT_SHIM);
    entries.push_back("QUILBY_FAULTS=" + options.faults);
    // The library comes before the sanitizers' runtime in the debug build.
    entries.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  }
  return entries;
}

// The program, in the shell's child: its own process group, in the
// foreground once the shell says so, signals as a fresh process has them.
[[noreturn]] void exec_program(int slave, int go, const Options& options,
                               const std::vector<std::string>& environment) {
  ::setpgid(0, 0);
  // No byte is ever sent: the read returns 0 when the shell closes its end, which it does after
  // making this process group the foreground one. The child closed its own copy of the write end
  // before coming here; with that copy open the end of file would never arrive.
  char byte = 0;
  while (::read(go, &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(go);
  // The copies made by dup2 do not inherit close-on-exec, so they survive the execve although the
  // slave itself is marked.
  for (int fd = 0; fd <= 2; ++fd) ::dup2(slave, fd);
  // If the slave already is one of the three standard descriptors, it has to stay open.
  if (slave > 2) ::close(slave);
  if (!options.input_file.empty()) {
    // Replaces standard input only, so the program still has the terminal on its error output and
    // as its controlling terminal. The statuses 125 here, 126 in the shell and 127 after execve
    // mark a failed set-up and reach the test as an ordinary exit.
    const int input = ::open(options.input_file.c_str(), O_RDONLY);
    if (input < 0) ::_exit(125);
    ::dup2(input, 0);
    ::close(input);
  }
  if (!options.output_file.empty()) {
    const int output = ::open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (output < 0) ::_exit(125);
    ::dup2(output, 1);
    ::close(output);
  }
  testing::fresh_signals();
  // Ignored signals stay ignored across exec, while handlers are reset. This comes after
  // fresh_signals so that the caller's choice is the last word.
  for (const int signal_number : options.ignored_signals) ::signal(signal_number, SIG_IGN);
  // Set last, because a low limit would already hit the steps above: with RLIMIT_NOFILE at 3 and
  // descriptors 0 to 2 in use, opening the input file would need descriptor 3 and fail. Soft and
  // hard limit get the same value, so an ordinary process cannot raise it again.
  for (const auto& [resource, value] : options.limits) {
    const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
    ::setrlimit(resource, &limit);
  }

  // The pointers refer to the strings in environment, which must stay alive and unchanged until
  // execve has copied them.
  std::vector<char*> env;
  for (const std::string& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);
  char name[] = "quilby";
  char* argv[] = {name, nullptr};
  ::execve(options.faults.empty() ? QUILBY_BINARY : QUILBY_DYNAMIC_BINARY, argv, env.data());
  ::_exit(127);
}

// The shell's terminal and job, for its handlers: SIGUSR1 takes the
// terminal's foreground from the job, SIGUSR2 gives it back.
int shell_terminal = -1;
// Globals, because a signal handler receives nothing but the signal number.
pid_t shell_job = -1;

// The shell: session leader on the terminal, starts the program as a
// foreground job and reports every change of its state.
[[noreturn]] void run_shell(int slave, int report, const Options& options,
                            const std::vector<std::string>& environment) {
  // Nothing of the test's own stays open in the shell: a pipe or FIFO that
  // the test closes must be closed for the program too.
  for (int fd = 3; fd < 1024; ++fd) {
    // The shell is a fork of the test process and never calls exec, so close-on-exec flags do not
    // help here. Only the terminal and the report pipe are kept.
    if (fd != slave && fd != report) ::close(fd);
  }
  ::setsid();
  ::ioctl(slave, TIOCSCTTY, 0);
  ::signal(SIGTTOU, SIG_IGN);
  ::signal(SIGHUP, SIG_DFL);
  // Holds the program back until it is the foreground job. Without it the program could touch the
  // terminal while still in the background and be stopped for it.
  int go[2];
  if (::pipe(go) != 0) ::_exit(126);
  // Child and shell both call setpgid for the child, so the group exists whichever of the two runs
  // first, and tcsetpgrp below can rely on it.
  const pid_t program = ::fork();
  if (program == 0) {
    ::close(go[1]);
    ::close(report);
    exec_program(slave, go[0], options, environment);
  }
  ::close(go[0]);
  ::setpgid(program, program);
  ::tcsetpgrp(slave, program);
  // Both are set before the handlers that read them are installed. The handlers call tcsetpgrp
  // while the shell is itself in the background, which would stop it with SIGTTOU if that signal
  // were not ignored above.
  shell_terminal = slave;
  shell_job = program;
  ::signal(SIGUSR1, [](int) { ::tcsetpgrp(shell_terminal, ::getpgrp()); });
  ::signal(SIGUSR2, [](int) { ::tcsetpgrp(shell_terminal, shell_job); });
  ::close(go[1]);  // the program may go on
  // Sent before any status, so the harness knows the pid by the time a change of state is
  // reported.
  write_report(report, {Report::started, program});
  for (;;) {
    int status = 0;
    // The two flags make waitpid return for stops and continues as well as for the end. An
    // interruption by SIGUSR1 or SIGUSR2 just starts the wait again.
    const pid_t waited = ::waitpid(program, &status, WUNTRACED | WCONTINUED);
    if (waited < 0) {
      if (errno == EINTR) continue;
      ::_exit(0);
    }
    write_report(report, {Report::status, status});
    // After the end there is nothing more to report. The shell's own exit is what the waitpid in
    // the session's destructor waits for.
    if (WIFEXITED(status) || WIFSIGNALED(status)) ::_exit(0);
  }
}

// Finds the next of `patterns` in `text` from `from`; the pattern's index.
std::pair<std::size_t, std::size_t> find_first(std::string_view text, std::size_t from,
                                               const std::vector<std::string_view>& patterns) {
  // The first member is the position, npos when nothing matches; the index then means nothing. The
  // strict comparison below lets the earlier pattern win when two match at the same place.
  std::pair<std::size_t, std::size_t> best{std::string_view::npos, 0};
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const std::size_t at = text.find(patterns[i], from);
    if (at < best.first) best = {at, i};
  }
  return best;
}

void append_utf8(std::string& out, std::uint32_t code_point) {
  char bytes[4];
  const int length = encode_utf8(static_cast<char32_t>(code_point), bytes);
  out.append(bytes, static_cast<std::size_t>(length));
}

}  // namespace

// libvterm, and the callbacks through which it reports to the session.
struct Session::Vt {
  // Both are owned through vt: vterm_free releases the screen along with it.
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  // libvterm keeps a pointer to this table rather than a copy, so it has to live as long as the
  // terminal.
  VTermScreenCallbacks callbacks{};

  // The user pointer is the Session itself. Returning 1 tells libvterm that the property was
  // handled.
  static int set_property(VTermProp property, VTermValue* value, void* user) {
    auto* session = static_cast<Session*>(user);
    if (property == VTERM_PROP_CURSORVISIBLE) session->cursor_visible_ = value->boolean != 0;
    if (property == VTERM_PROP_CURSORSHAPE) session->cursor_shape_ = value->number;
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<Session*>(user)->bells_;
    return 1;
  }
  // The harness answers the queries itself, as the chosen terminal would.
  static void discard_output(const char*, std::size_t, void*) {}
};

Session::Session(Options options) : options_(std::move(options)), vt_(std::make_unique<Vt>()) {
  // The size is fixed when the terminal is created, so the first size the program can ask for is
  // already the right one.
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options_.rows);
  size.ws_col = static_cast<unsigned short>(options_.columns);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  // Below, the master is made non-blocking so that pump can read until nothing is left, and the
  // settings are read before the fork, as the baseline that tests compare with after the program
  // ends.
  set_cloexec(master_);
  // The harness keeps the slave open for the whole session: settings and unread bytes are read
  // through it, and the terminal outlives the program, so its last output can still be collected.
  set_cloexec(slave_);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::tcgetattr(slave_, &initial_settings_);

  int report[2];
  if (::pipe(report) != 0) throw std::runtime_error("pipe failed");
  set_cloexec(report[0]);
  set_cloexec(report[1]);
  // Non-blocking too, because read_reports reads until the pipe is empty.
  reports_ = report[0];
  ::fcntl(reports_, F_SETFL, ::fcntl(reports_, F_GETFL) | O_NONBLOCK);

  const std::vector<std::string> environment = program_environment(options_);
  shell_ = ::fork();
  if (shell_ < 0) throw std::runtime_error("fork failed");
  // run_shell never returns, so the child does not go on into the harness's own code below.
  if (shell_ == 0) {
    ::close(master_);
    ::close(reports_);
    run_shell(slave_, report[1], options_, environment);
  }
  ::close(report[1]);

  // Created only in the parent, after the fork. Anything the program writes meanwhile waits in the
  // pseudo-terminal, but the screen must exist before the first pump at the end of this
  // constructor.
  vt_->vt = vterm_new(options_.rows, options_.columns);
  vterm_set_utf8(vt_->vt, 1);
  vterm_output_set_callback(vt_->vt, Vt::discard_output, nullptr);
  vt_->screen = vterm_obtain_screen(vt_->vt);
  vt_->callbacks.settermprop = Vt::set_property;
  vt_->callbacks.bell = Vt::bell;
  // The session's address is registered here, so the object must stay where it is while the
  // terminal exists.
  vterm_screen_set_callbacks(vt_->screen, &vt_->callbacks, this);
  // The callbacks are in place first, because the reset reports the initial cursor properties
  // through them.
  vterm_screen_reset(vt_->screen, 1);

  // The pid of the program comes first from the shell.
  wait_until([this] { return program_ > 0; });
}

// The program is killed only while its last known state is alive, since the pid of a reaped
// process may belong to another one. SIGKILL ends a stopped program as well. The shell then sees
// the end and exits by itself, so it needs a wait but no signal.
Session::~Session() {
  if (program_ > 0 && (job_.kind == JobState::Kind::running || job_.kind == JobState::Kind::stopped)) {
    ::kill(program_, SIGKILL);
  }
  if (shell_ > 0) {
    int status = 0;
    while (::waitpid(shell_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (vt_->vt != nullptr) vterm_free(vt_->vt);
  for (const int fd : {master_, slave_, reports_}) {
    if (fd >= 0) ::close(fd);
  }
}

// Pumps while the terminal's input is full. The program may be blocked on its own output at that
// moment, and if the harness only waited to write, neither side would move. An error other than a
// full terminal or an interruption drops the rest.
void Session::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    } else {
      pump(10);
    }
  }
}

// Each character is a write of its own, as from a person typing; a paste goes through send in one
// piece.
void Session::type(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) send(typed(options_.keyboard, text.substr(i, 1)));
}

void Session::press(Stroke stroke) { send(keystroke(options_.keyboard, stroke)); }

// Waits at most timeout_ms for something to read, then handles all that is there. Output is taken
// before queries are looked for, so a query is answered in the same round in which it arrives.
void Session::pump(int timeout_ms) {
  // A terminal that stalls reads nothing: only the shell's reports come.
  pollfd fds[2] = {{reports_, POLLIN, 0}, {master_, POLLIN, 0}};
  ::poll(fds, stalled_ ? 1 : 2, timeout_ms);
  char bytes[4096];
  // Reads until the master has nothing more, not just one buffer. During a stall the loop is
  // skipped entirely, so the pseudo-terminal fills up and the program's writes block.
  for (; !stalled_;) {
    const ssize_t n = ::read(master_, bytes, sizeof bytes);
    if (n <= 0) break;
    take({bytes, static_cast<std::size_t>(n)});
  }
  answer_queries();
  read_reports();
}

// The raw log and the screen are fed together, so output() and screen() describe the same moment.
void Session::take(std::string_view bytes) {
  output_.append(bytes);
  vterm_input_write(vt_->vt, bytes.data(), bytes.size());
}

// The kitty terminal answers its keyboard query with the flags in force
// (none) and tells its cursor's colour; every terminal answers the primary
// device attributes; the answers go back in the order the queries came.
void Session::answer_queries() {
  // The order matters: the code below tells the queries apart by index, 0 for the keyboard flags,
  // 1 for the device attributes and 2 for the cursor's colour.
  const std::vector<std::string_view> queries = {"\x1b[?u", "\x1b[c", "\x1b]12;?\a"};
  for (;;) {
    const auto [at, which] = find_first(output_, scanned_, queries);
    if (at == std::string_view::npos) break;
    // Moved on before the answer is sent. With a full terminal send calls pump, which comes back
    // here, and the same query must not be answered twice.
    scanned_ = at + queries[which].size();
    switch (options_.keyboard) {
      case Keyboard::legacy:
        if (which == 1) send("\x1b[?62;22c");
        break;
      case Keyboard::kitty:
        if (which == 2) {
          send("\x1b]12;" + std::string(told_cursor_colour) + "\a");
        } else {
          send(which == 0 ? "\x1b[?0u" : "\x1b[?62;22c");
        }
        break;
      case Keyboard::silent:
        break;
      case Keyboard::late_kitty:
        // Both answers wait for the device attributes query, and the flags come last. The keyboard
        // query itself gets no reply when it is met, so a program that takes the attributes as the
        // end of the answers sees the flags too late.
        if (which == 1) send("\x1b[?62;22c\x1b[?0u");
        break;
    }
  }
  // A query cut in two by a read is found when the rest comes.
  if (output_.size() > 3) scanned_ = std::max(scanned_, output_.size() - 3);
}

void Session::read_reports() {
  Report report{};
  // Ends when the pipe is empty or when the shell has closed its end; neither gives a full record.
  while (::read(reports_, &report, sizeof report) == static_cast<ssize_t>(sizeof report)) {
    if (report.kind == Report::started) {
      program_ = report.value;
      continue;
    }
    // Only the latest state is kept: a stop and a continue that arrive within one pump leave the
    // job as running, and a test that waits for the stop does not see it.
    const int status = report.value;
    if (WIFEXITED(status)) {
      job_ = {JobState::Kind::exited, WEXITSTATUS(status)};
    } else if (WIFSIGNALED(status)) {
      job_ = {JobState::Kind::killed, WTERMSIG(status)};
    } else if (WIFSTOPPED(status)) {
      job_ = {JobState::Kind::stopped, WSTOPSIG(status)};
    } else if (WIFCONTINUED(status)) {
      job_ = {JobState::Kind::running, 0};
    }
  }
}

// The condition is tested before the clock and before any pumping. A timeout of 0 ms therefore
// tests once, on what is already known.
bool Session::wait_until(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout) {
  // Also after the program ended: what it wrote last may still be on its
  // way through the terminal.
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    pump(20);
  }
}

// The match is exact, and row() cuts trailing blanks, so a text that ends in a blank can never
// match.
bool Session::wait_for_row(int row_number, std::string_view text) {
  return wait_until([&] { return row(row_number) == text; });
}

// Counts from the start of the session, not from the call: to wait for a second occurrence, times
// is 2 even if the first came long ago.
bool Session::wait_for_output(std::string_view sequence, std::size_t times) {
  return wait_until([&] { return count(sequence) >= times; });
}

// Rows and columns are numbered from 1 here and from 0 in libvterm. A cell never written to counts
// as a blank.
std::string Session::row(int row_number) const {
  std::string text;
  for (int column = 0; column < options_.columns; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(vt_->screen, VTermPos{row_number - 1, column}, &cell);
    if (cell.chars[0] == 0) {
      text += ' ';
    } else {
      // A cell can hold a base character followed by combining ones, and the list ends at the
      // first zero.
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        append_utf8(text, cell.chars[i]);
      }
    }
  }
  // On an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string Session::screen() const {
  std::string text;
  for (int r = 1; r <= options_.rows; ++r) text.append("|").append(row(r)).append("\n");
  return text;
}

int Session::cursor_row() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_->vt), &position);
  return position.row + 1;
}

int Session::cursor_column() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_->vt), &position);
  return position.col + 1;
}

std::pair<int, int> Session::colours(int row_number, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(vt_->screen, VTermPos{row_number - 1, column - 1}, &cell);
  // Returns the palette index, or -1 for the terminal's default colour and for a colour given
  // directly as RGB.
  const auto index = [](const VTermColor& colour, bool is_default) {
    if (is_default || (colour.type & VTERM_COLOR_TYPE_MASK) != VTERM_COLOR_INDEXED) return -1;
    return static_cast<int>(colour.indexed.idx);
  };
  return {index(cell.fg, (cell.fg.type & VTERM_COLOR_DEFAULT_FG) != 0),
          index(cell.bg, (cell.bg.type & VTERM_COLOR_DEFAULT_BG) != 0)};
}

// Occurrences are counted without overlap, since the search resumes behind each match. The
// sequence must not be empty, or the search would not advance.
std::size_t Session::count(std::string_view sequence) const {
  std::size_t n = 0;
  for (std::size_t at = output_.find(sequence); at != std::string::npos;
       at = output_.find(sequence, at + sequence.size())) {
    ++n;
  }
  return n;
}

void Session::resize(int rows, int columns) {
  // row() and screen() take their bounds from the options, so these have to follow the new size.
  options_.rows = rows;
  options_.columns = columns;
  // The screen model changes before the program is told, so that whatever it redraws in response
  // lands on a screen of the new size.
  vterm_set_size(vt_->vt, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The terminal sends SIGWINCH to its foreground job.
  ::ioctl(master_, TIOCSWINSZ, &size);
}

// Goes to the program's process alone, not its group, and returns at once; the effect on the job
// shows after a later pump.
void Session::signal(int signal_number) { ::kill(program_, signal_number); }

bool Session::to_background() {
  ::kill(shell_, SIGUSR1);
  // The shell acts on the signal in its own time, so the result is polled. Its pid is also its
  // group's number, because setsid made it a group leader.
  return wait_until([this] { return ::tcgetpgrp(master_) == shell_; });
}

// Moves only the terminal's foreground. A stopped program stays stopped until the test also sends
// SIGCONT.
bool Session::to_foreground() {
  ::kill(shell_, SIGUSR2);
  return wait_until([this] { return ::tcgetpgrp(master_) == program_; });
}

std::optional<JobState> Session::wait_for_end(std::chrono::milliseconds timeout) {
  const bool ended = wait_until(
      [this] {
        return job_.kind == JobState::Kind::exited || job_.kind == JobState::Kind::killed;
      },
      timeout);
  // An empty result means that the program was still alive at the timeout, which is different from
  // any state it could have ended in.
  if (!ended) return std::nullopt;
  take_the_rest();
  return job_;
}

// What the program wrote last may still be on its way through the
// pseudo-terminal, which hands it over after the end was reported. The
// harness writes a mark to the terminal behind it: the terminal keeps the
// order of what it is given, so once the mark is out, so is all of the
// program's output. The mark is taken out again.
void Session::take_the_rest() {
  // Reading now would end the stall that the test asked for.
  if (stalled_) return;
  // Opened anew for a non-blocking writer: a blocking write to a full terminal would hang, as the
  // harness is the one that has to empty it. O_NOCTTY keeps the terminal from becoming the test's
  // own.
  const int behind = ::open(::ptsname(master_), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (behind < 0) return;
  const std::string_view mark = "\x1b_quilby harness: the end\x1b\\";
  std::string_view left = mark;
  while (!left.empty()) {
    const ssize_t n = ::write(behind, left.data(), left.size());
    if (n > 0) {
      left.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      break;
    } else {
      pump(10);
    }
  }
  ::close(behind);
  // Without a complete mark in the terminal there is nothing to search for below.
  if (!left.empty()) return;
  // Read here rather than pumped, so that the mark never reaches the screen.
  std::string held;
  const auto deadline = Clock::now() + patience;
  while (Clock::now() < deadline) {
    pollfd ready{master_, POLLIN, 0};
    ::poll(&ready, 1, 20);
    char bytes[4096];
    const ssize_t n = ::read(master_, bytes, sizeof bytes);
    if (n > 0) held.append(bytes, static_cast<std::size_t>(n));
    // Searched in the collected bytes rather than in each read, because the mark may arrive in
    // pieces.
    const std::size_t at = held.find(mark);
    if (at != std::string::npos) {
      take(std::string_view(held).substr(0, at));
      break;
    }
    // All but what may be the start of the mark.
    const std::size_t keep = std::min(held.size(), mark.size() - 1);
    // The mark is 27 bytes long, so up to 26 are held back. With 100 bytes held and no mark found,
    // 74 go to the screen and 26 wait for the next read.
    take(std::string_view(held).substr(0, held.size() - keep));
    held.erase(0, held.size() - keep);
  }
}

std::optional<JobState> Session::answer_closing_prompt() {
  // Ended before its key: the state it ended in.
  if (!wait_for_rest()) return wait_for_end(0ms);
  // Sent only once the program rests, so that the key answers the prompt and is not read by
  // something before it.
  send(typed(options_.keyboard, "x"));
  return wait_for_end();
}

// A snapshot of this instant: no typed byte is unread, no output is waiting for the harness, and
// the program sleeps in poll. It cannot tell a rest before an action from one after it, which is
// what the sleep count in wait_for_rest is for.
bool Session::program_waits() {
  int unread = 0;
  int untaken = 0;
  ::ioctl(slave_, FIONREAD, &unread);
  ::ioctl(master_, FIONREAD, &untaken);
  if (unread != 0 || untaken != 0 || !testing::sleeps_in_poll(program_)) return false;
  // The keyboard's thread, too, is done with what it read.
  for (const pid_t thread : testing::threads_of(program_)) {
    if (testing::thread_state(program_, thread).kind == testing::ThreadState::Kind::running) {
      return false;
    }
  }
  return true;
}

// Adds up the sleeps of all the program's threads. If one thread's count cannot be read, the
// result is -1, because a partial sum could not be compared with an earlier one.
long Session::sleeps_so_far() const {
  long total = 0;
  for (const pid_t thread : testing::threads_of(program_)) {
    const long sleeps = testing::sleeps_so_far(program_, thread);
    if (sleeps < 0) return -1;
    total += sleeps;
  }
  return total;
}

// With slept at 0 or more, the program must have gone to sleep again since that count was taken:
// for 12, a count of 12 keeps waiting, while 13 lets program_waits decide. A negative value drops
// this condition. The result is false both on a timeout and when the program ended.
bool Session::wait_for_rest(long slept) {
  const auto ended = [this] {
    return job_.kind == JobState::Kind::exited || job_.kind == JobState::Kind::killed;
  };
  return wait_until([&] {
    // Ends the wait at once instead of running into the timeout; the check behind the wait then
    // turns the result into false.
    if (ended()) return true;
    if (slept >= 0 && sleeps_so_far() <= slept) return false;
    return program_waits();
  }) && !ended();
}

bool Session::rests_after(const std::function<void()>& action) {
  if (!wait_for_rest()) return false;
  // Taken while the program rests and before the action. Right after the action the program may
  // not have woken yet and would still look at rest.
  const long slept = sleeps_so_far();
  action();
  return wait_for_rest(slept);
}

// Text for a failure message: the system call line of each thread from /proc, and the bytes stuck
// in either direction of the terminal.
std::string Session::threads() const {
  std::string text;
  for (const pid_t thread : testing::threads_of(program_)) {
    text += "thread " + std::to_string(thread) + ": " +
            testing::proc_line(testing::task_folder(program_, thread) + "/syscall") + "\n";
  }
  int unread = 0;
  int untaken = 0;
  ::ioctl(slave_, FIONREAD, &unread);
  ::ioctl(master_, FIONREAD, &untaken);
  return text + std::to_string(unread) + " bytes unread, " + std::to_string(untaken) + " untaken\n";
}

// Unlike wait_for_end, this does not collect the remaining output: what the program wrote before
// it stopped may still arrive in later pumps.
bool Session::wait_for_stop(std::chrono::milliseconds timeout) {
  return wait_until([this] { return job_.kind == JobState::Kind::stopped; }, timeout);
}

// The settings belong to the terminal, not to a process, so the slave held here shows what the
// program has set.
termios Session::settings() const {
  termios now{};
  ::tcgetattr(slave_, &now);
  return now;
}

// Returns an empty string when nothing differs, so a test can compare with "" and a failure names
// the fields.
std::string settings_difference(const termios& expected, const termios& actual) {
  std::string difference;
  const auto flags = [&](const char* name, tcflag_t a, tcflag_t b) {
    if (a != b) {
      difference += std::string(name) + " " + std::to_string(a) + " != " + std::to_string(b) + "; ";
    }
  };
  flags("c_iflag", expected.c_iflag, actual.c_iflag);
  flags("c_oflag", expected.c_oflag, actual.c_oflag);
  flags("c_cflag", expected.c_cflag, actual.c_cflag);
  flags("c_lflag", expected.c_lflag, actual.c_lflag);
  for (std::size_t i = 0; i < NCCS; ++i) {
    if (expected.c_cc[i] != actual.c_cc[i]) {
      difference += "c_cc[" + std::to_string(i) + "] " + std::to_string(expected.c_cc[i]) +
                    " != " + std::to_string(actual.c_cc[i]) + "; ";
    }
  }
  // The speeds are compared through their accessors, because platforms store them in different
  // places.
  if (cfgetispeed(&expected) != cfgetispeed(&actual) ||
      cfgetospeed(&expected) != cfgetospeed(&actual)) {
    difference += "speed; ";
  }
  return difference;
}

std::vector<std::string> foreign_output(std::string_view output) {
  // Every sequence the program sends, by its leader, intermediates and final
  // byte: the renderer's, the keyboard protocol's, and those that set up
  // and give back the terminal. Private modes by number as well.
  static const std::vector<std::string_view> vocabulary = {
      "H",   "m",   "J",  "r",   "S",        " q",       "?25h",     "?25l",
      "?7h", "?7l", "?u", ">27u", "<u", "c", "?1036s", "?1036h", "?1036r", "?1h", "?1l"};
  // Collects what the vocabulary does not cover, in the order of the output; an empty result means
  // that nothing unexpected was sent.
  std::vector<std::string> foreign;
  std::size_t i = 0;
  while (i < output.size()) {
    const auto byte = static_cast<unsigned char>(output[i]);
    // The keypad's application mode on and off.
    if (byte == 0x1b && i + 1 < output.size() && (output[i + 1] == '=' || output[i + 1] == '>')) {
      i += 2;
      continue;
    }
    // The cursor's colour: asked for, set to a colour, given back.
    if (byte == 0x1b && i + 1 < output.size() && output[i + 1] == ']') {
      const std::size_t end = output.find('\a', i);
      // Without a closing bell the body is left empty, so that none of the accepted forms can
      // match.
      const std::string_view body = output.substr(i + 2, end == std::string_view::npos ? 0 : end - i - 2);
      const bool colour = body.substr(0, 3) == "12;" && body.size() > 3 &&
                          std::all_of(body.begin() + 3, body.end(), [](char c) {
                            return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '/' || c == '#';
                          });
      // Any other sequence of this kind falls through to the next branch, which reports its first
      // two bytes as foreign and leaves the rest to be scanned as ordinary text.
      if (end != std::string_view::npos && (body == "12;?" || body == "112" || colour)) {
        i = end + 1;
        continue;
      }
    }
    if (byte == 0x1b) {
      std::size_t end = i + 1;
      if (end < output.size() && output[end] == '[') {
        ++end;
        while (end < output.size() && (output[end] < 0x40 || output[end] > 0x7e)) ++end;
      }
      // If the output ends before the final byte, substr stops at the end. The shape then lacks
      // its final letter, matches nothing and is reported.
      const std::string_view sequence = output.substr(i, end + 1 - i);
      std::string shape;
      const bool is_csi = sequence.size() >= 3 && sequence[1] == '[';
      if (is_csi) {
        const std::string_view body = sequence.substr(2);
        // Plain parameters are dropped, so "\x1b[12;40H" becomes "H" and "\x1b[2 q" becomes " q".
        // Private sequences keep their numbers: "\x1b[?25h" becomes "?25h", and an unlisted mode
        // such as "?47h" is foreign.
        const bool private_mode = body[0] == '?' || body[0] == '>';
        for (const char c : body) {
          if (private_mode || !((c >= '0' && c <= '9') || c == ';')) shape += c;
        }
      }
      if (!is_csi || std::find(vocabulary.begin(), vocabulary.end(), shape) == vocabulary.end()) {
        foreign.emplace_back(sequence);
      }
      i = end + 1;
    } else if (byte == 0x07) {
      ++i;  // the bell
    } else if (byte < 0x20 || byte == 0x7f) {
      // Tab, carriage return and line feed count here too, like the other control bytes except the
      // bell and escape.
      foreign.push_back("control byte " + std::to_string(byte));
      ++i;
    } else if (byte < 0x80) {
      ++i;
    } else {
      // One UTF-8 character: it must be the glyph of some byte.
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      // The mask keeps the payload bits of the lead byte. For E2 96 88 the length is 3, the lead
      // gives 2, the second byte makes it 0x96 and the third 0x2588, the full block. A stray
      // continuation byte has length 1 and gets the replacement character.
      char32_t code = length == 1 ? 0xFFFD : byte & (0x7Fu >> length);
      for (std::size_t k = 1; k < length && i + k < output.size(); ++k) {
        code = (code << 6) | (static_cast<unsigned char>(output[i + k]) & 0x3Fu);
      }
      bool glyph = false;
      for (int b = 0; b < 256 && !glyph; ++b) {
        glyph = cp437_to_unicode(static_cast<std::uint8_t>(b)) == code;
      }
      if (!glyph) foreign.emplace_back(output.substr(i, length));
      i += length;
    }
  }
  return foreign;
}

// Works byte by byte. Under kitty each byte becomes a press and a release; for the other keyboards
// the text is sent as it is.
std::string typed(Keyboard keyboard, std::string_view text) {
  std::string bytes;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (keyboard != Keyboard::kitty) {
      bytes += c;
    } else if (byte == '\r') {
      // Tested before the control range, which includes 13 and would turn Enter into Ctrl+M.
      bytes += kitty_press(13) + kitty_release(13);
    } else if (byte == 0x1b) {
      bytes += kitty_press(27) + kitty_release(27);
    } else if (byte >= 1 && byte <= 26) {
      // Control bytes 1 to 26 are letters typed with Ctrl: for 3 this gives 'a' + 2, the letter c,
      // reported with modifiers 5.
      const int letter = 'a' + byte - 1;
      bytes += kitty_press(letter, 5) + kitty_release(letter, 5);
    } else {
      bytes += kitty_press(byte, 1, true) + kitty_release(byte);
    }
  }
  return bytes;
}

namespace {

// Kitty codes of the keys that have one of their own.
constexpr int kitty_caps_lock = 57358;
constexpr int kitty_scroll_lock = 57359;
constexpr int kitty_num_lock = 57360;
constexpr int kitty_print_screen = 57361;
constexpr int kitty_pause = 57362;
constexpr int kitty_keypad_multiply = 57411;
constexpr int kitty_left_shift = 57441;
constexpr int kitty_left_ctrl = 57442;
constexpr int kitty_left_alt = 57443;
constexpr int shift = 2;  // the mods field: 1 + the modifier bits
constexpr int alt = 3;
constexpr int ctrl = 5;
// 1 + 4 for Ctrl + 2 for Alt.
constexpr int ctrl_alt = 7;

// CSI 1 ; mods[:event] final, or CSI final for a plain press.
std::string kitty_letter_key(char final, int modifiers, bool release) {
  std::string report = "\x1b[";
  // The event is attached to the modifiers, so a release spells them out even when there are none:
  // 'D' gives "\x1b[D" when pressed and "\x1b[1;1:3D" when released, and with Ctrl "\x1b[1;5D" and
  // "\x1b[1;5:3D".
  if (modifiers != 1 || release) report += "1;" + std::to_string(modifiers) + (release ? ":3" : "");
  return report + final;
}

std::string kitty_tilde_key(int number, int modifiers, bool release) {
  // The number identifies the key and is always sent, so no filling 1 is needed before the
  // modifiers as for the letter keys.
  std::string report = "\x1b[" + std::to_string(number);
  if (modifiers != 1 || release) report += ";" + std::to_string(modifiers) + (release ? ":3" : "");
  return report + "~";
}

// A key and its release, under kitty; `held` are modifier keys pressed
// before it and released after it, in the reverse order. A modifier key's
// own bit is absent from its press and present on its release.
std::string kitty_stroke(const std::string& press, const std::string& release,
                         std::initializer_list<int> held) {
  const auto bit = [](int key) { return key == kitty_left_ctrl ? 4 : key == kitty_left_alt ? 2 : 1; };
  std::string bytes;
  // For Ctrl and Alt held, Ctrl is pressed with 1 and Alt with 5, which makes 7 for the key
  // itself; then Alt is released with 7 and Ctrl with 5.
  int mods = 1;
  for (const int key : held) {
    bytes += kitty_press(key, mods);
    mods += bit(key);
  }
  bytes += press + release;
  for (auto key = std::rbegin(held); key != std::rend(held); ++key) {
    bytes += kitty_release(*key, mods);
    mods -= bit(*key);
  }
  return bytes;
}

// The modifiers must agree with the held keys, as kitty_stroke works out the field only for the
// modifier keys themselves.
std::string kitty_u(int code, std::initializer_list<int> held, int modifiers) {
  return kitty_stroke(kitty_press(code, modifiers), kitty_release(code, modifiers), held);
}

std::string kitty_letter(char final, std::initializer_list<int> held, int modifiers) {
  return kitty_stroke(kitty_letter_key(final, modifiers, false),
                      kitty_letter_key(final, modifiers, true), held);
}

std::string kitty_tilde(int number) {
  return kitty_tilde_key(number, 1, false) + kitty_tilde_key(number, 1, true);
}

}  // namespace

std::string keystroke(Keyboard keyboard, Stroke stroke) {
  if (keyboard == Keyboard::kitty) {
    switch (stroke) {
      case Stroke::escape: return kitty_u(27, {}, 1);
      case Stroke::tab: return kitty_u(9, {}, 1);
      case Stroke::backspace: return kitty_u(127, {}, 1);
      case Stroke::insert: return kitty_tilde(2);
      case Stroke::del: return kitty_tilde(3);
      case Stroke::home: return kitty_letter('H', {}, 1);
      case Stroke::end: return kitty_letter('F', {}, 1);
      case Stroke::up: return kitty_letter('A', {}, 1);
      case Stroke::down: return kitty_letter('B', {}, 1);
      case Stroke::right: return kitty_letter('C', {}, 1);
      case Stroke::left: return kitty_letter('D', {}, 1);
      case Stroke::page_up: return kitty_tilde(5);
      case Stroke::f1: return kitty_letter('P', {}, 1);
      case Stroke::ctrl_left: return kitty_letter('D', {kitty_left_ctrl}, ctrl);
      case Stroke::ctrl_right: return kitty_letter('C', {kitty_left_ctrl}, ctrl);
      case Stroke::alt_x: return kitty_u('x', {kitty_left_alt}, alt);
      // Built by hand rather than with kitty_u, which would give press and release the same
      // modifiers; here the key's own bit may appear on the release only.
      case Stroke::shift_alone: return kitty_press(kitty_left_shift) + kitty_release(kitty_left_shift, shift);
      case Stroke::ctrl_alone: return kitty_press(kitty_left_ctrl) + kitty_release(kitty_left_ctrl, ctrl);
      case Stroke::caps_lock: return kitty_u(kitty_caps_lock, {}, 1);
      case Stroke::break_key: return kitty_u(kitty_pause, {kitty_left_ctrl}, ctrl);
      case Stroke::break_on_scroll_lock: return kitty_u(kitty_scroll_lock, {kitty_left_ctrl}, ctrl);
      case Stroke::pause_key: return kitty_u(kitty_num_lock, {kitty_left_ctrl}, ctrl);
      case Stroke::pause_alone: return kitty_u(kitty_pause, {}, 1);
      case Stroke::echo_key: return kitty_u(kitty_print_screen, {kitty_left_ctrl}, ctrl);
      case Stroke::echo_on_keypad: return kitty_u(kitty_keypad_multiply, {kitty_left_ctrl}, ctrl);
      case Stroke::ctrl_alt_break:
        return kitty_u(kitty_pause, {kitty_left_ctrl, kitty_left_alt}, ctrl_alt);
      case Stroke::ctrl_alt_pause:
        return kitty_u(kitty_num_lock, {kitty_left_ctrl, kitty_left_alt}, ctrl_alt);
      case Stroke::pause_then_break:
        // Both keys go down before either comes up, all under one held Ctrl, so the second press
        // arrives while the first key is still held.
        return kitty_stroke(kitty_press(kitty_num_lock, ctrl) + kitty_press(kitty_pause, ctrl),
                            kitty_release(kitty_num_lock, ctrl) + kitty_release(kitty_pause, ctrl),
                            {kitty_left_ctrl});
    }
  }
  // For the keyboards other than kitty. Keys with a classic sequence use it; those without one,
  // such as a lone modifier or Pause, are sent in kitty's form, as a press with no release.
  switch (stroke) {
    case Stroke::escape: return "\x1b";
    case Stroke::tab: return "\t";
    case Stroke::backspace: return "\x7f";
    case Stroke::insert: return "\x1b[2~";
    case Stroke::del: return "\x1b[3~";
    case Stroke::home: return "\x1b[H";
    case Stroke::end: return "\x1b[F";
    case Stroke::up: return "\x1b[A";
    case Stroke::down: return "\x1b[B";
    case Stroke::right: return "\x1b[C";
    case Stroke::left: return "\x1b[D";
    case Stroke::page_up: return "\x1b[5~";
    case Stroke::f1: return "\x1bOP";
    case Stroke::ctrl_left: return "\x1b[1;5D";
    case Stroke::ctrl_right: return "\x1b[1;5C";
    case Stroke::alt_x: return "\x1bx";
    case Stroke::shift_alone: return kitty_press(kitty_left_shift);
    case Stroke::ctrl_alone: return kitty_press(kitty_left_ctrl);
    case Stroke::caps_lock: return kitty_press(kitty_caps_lock);
    case Stroke::break_key: return kitty_press(kitty_pause, ctrl);
    case Stroke::break_on_scroll_lock: return kitty_press(kitty_scroll_lock, ctrl);
    case Stroke::pause_key: return kitty_press(kitty_num_lock, ctrl);
    case Stroke::pause_alone: return kitty_press(kitty_pause);
    case Stroke::echo_key: return kitty_press(kitty_print_screen, ctrl);
    case Stroke::echo_on_keypad: return kitty_press(kitty_keypad_multiply, ctrl);
    case Stroke::ctrl_alt_break: return kitty_press(kitty_pause, ctrl_alt);
    case Stroke::ctrl_alt_pause: return kitty_press(kitty_num_lock, ctrl_alt);
    case Stroke::pause_then_break: return kitty_press(kitty_num_lock, ctrl) + kitty_press(kitty_pause, ctrl);
  }
  return {};
}

ScratchFile::ScratchFile(std::string_view contents) {
  char name[] = "/tmp/quilby-pty-XXXXXX";
  // mkstemp creates the file and writes the final name over the X's, so the path can be stored
  // only after this call.
  const int fd = ::mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  while (!contents.empty()) {
    const ssize_t n = ::write(fd, contents.data(), contents.size());
    if (n <= 0) break;
    contents.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
  path_ = name;
}

ScratchFile::~ScratchFile() { ::unlink(path_.c_str()); }

std::string ScratchFile::contents() const {
  std::string text;
  // Opened by path on each call, so a test can poll the file while the program is still writing to
  // it. A file that cannot be opened reads as empty.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char bytes[4096];
  for (ssize_t n; (n = ::read(fd, bytes, sizeof bytes)) > 0;) {
    text.append(bytes, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// With text, the third field repeats the code as the character produced, so this suits only keys
// whose code is their character. Unmodified, the second field stays empty but keeps its separator:
// '2' gives "\x1b[50;;50u". Without text, a modifier of 1 is left out altogether.
std::string kitty_press(int code, int modifiers, bool with_text) {
  std::string report = "\x1b[" + std::to_string(code);
  if (with_text) {
    report += ";" + (modifiers == 1 ? std::string() : std::to_string(modifiers)) + ";" +
              std::to_string(code);
  } else if (modifiers != 1) {
    report += ";" + std::to_string(modifiers);
  }
  return report + "u";
}

// The 3 after the colon marks a release; the modifiers before it cannot be omitted.
std::string kitty_release(int code, int modifiers) {
  return "\x1b[" + std::to_string(code) + ";" + std::to_string(modifiers) + ":3u";
}

std::vector<int> result_hours(const std::string& output) {
  std::vector<int> hours;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // A result is recognised by its 28 leading blanks together with this word, so the prompts and
    // titles around it are passed over. stoi skips the blanks: a line with "18600 HOURS," behind
    // them gives 18600. A last line without a line feed counts as well.
    const std::size_t at = line.find(" HOURS,");
    if (at != std::string::npos && line.starts_with(std::string(28, ' '))) {
      hours.push_back(std::stoi(line.substr(0, at)));
    }
  }
  return hours;
}

}  // namespace quilby::pty

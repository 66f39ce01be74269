// The window beside the least SDL program, both under one Xvfb in one run,
// their measures interleaved in alternating order:
// - key to drawn frame: a key press and release sent through the X test
//   extension, until the frame that shows it is recorded after its present
//   (quilby-window: the entry's cursor moved; the peer: its next frame);
// - start-up to first frame: from the start of the process until its first
//   frame with content is recorded (quilby-window: the first screen with
//   the prompt; the peer: its one frame).
// Both programs append their frame records to the file named by
// QUILBY_WINDOW_DUMP, and the benchmark watches it with inotify.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Display starts the X server on first use and puts its number into DISPLAY, so it has to be asked
// for before a Session copies the environment for its child. A Session spawns one program and
// turns the growth of its record file into whole frames, which wait_for_frame passes to a
// condition given by the benchmark. The two benchmark functions take a clock reading before the
// key or the spawn, subtract it from the time the wanted frame was seen, and report that as manual
// time with percentiles of their own.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

enum class Program { quilby_window, peer };

// Slept before each key and left out of the latency, whose clock starts after it.
constexpr auto typing_pause = std::chrono::milliseconds(15);

// One Xvfb for the whole run.
class Display {
 public:
  // The server is started by the first call and stopped at process exit. A failed start is kept
  // too: later calls return null without another attempt.
  static Display* get() {
    static Display display;
    return display.x_ != nullptr ? &display : nullptr;
  }
  ::Display* x() const { return x_; }
  ~Display() {
    // The connection is closed while the server still runs; only then is the server stopped and
    // reaped.
    if (x_ != nullptr) XCloseDisplay(x_);
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
  }

 private:
  Display() {
    int ends[2];
    if (pipe(ends) != 0) return;
    // The pipe is made without close-on-exec, so the server inherits its write end under this same
    // number and writes the display number there, ended by a newline.
    const std::string fd = std::to_string(ends[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                          "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(&server_, "Xvfb", &actions, nullptr,
                                    const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go before the read: if the server exits without a
    // word, the read then meets the end of the pipe instead of waiting forever.
    close(ends[1]);
    std::string number;
    char c = 0;
    while (failed == 0 && read(ends[0], &c, 1) == 1 && c != '\n') number += c;
    close(ends[0]);
    if (number.empty()) return;
    // A number read as "99" becomes ":99", for XOpenDisplay here and for the programs spawned
    // later, which inherit it.
    setenv("DISPLAY", (":" + number).c_str(), 1);
    x_ = XOpenDisplay(nullptr);
  }

  pid_t server_ = -1;
  ::Display* x_ = nullptr;
};

// A program with its frame record.
class Session {
 public:
  Session(Program program, const std::string& record) : record_(record) {
    // A record left under the same path would be opened at once and its old frames taken for new
    // ones.
    unlink(record.c_str());
    // The record's folder is watched until the file appears.
    inotify_ = inotify_init1(IN_CLOEXEC);
    // Set before the spawn, so the creation of the file is queued as an event even if it comes
    // before the first poll.
    folder_watch_ = inotify_add_watch(inotify_, "/tmp", IN_CREATE);
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
    entries.push_back("QUILBY_WINDOW_DUMP=" + record);
    entries.emplace_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> environment;
    // The pointers are taken only once `entries` is complete: a growing vector moves its strings,
    // and short ones keep their bytes inside themselves.
    for (std::string& entry : entries) environment.push_back(entry.data());
    environment.push_back(nullptr);
    const char* binary = program == Program::quilby_window ? QUILBY_WINDOW_BINARY : WINDOW_PEER_BINARY;
    char* argv[] = {const_cast<char*>(binary), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Read before the spawn, so the creation of the process counts as start-up time.
    started_ = Clock::now();
    posix_spawn(&child_, binary, &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Session() {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
    if (fd_ >= 0) close(fd_);
    close(inotify_);
    // Removed only after the child is reaped, so that it cannot create the file again.
    unlink(record_.c_str());
  }

  Clock::time_point started() const { return started_; }

  // Waits until a complete frame arrives for which `shows` holds; the time
  // it was seen.
  template <class Condition>
  std::optional<Clock::time_point> wait_for_frame(Condition shows, int timeout_ms = 5000) {
    // One deadline for the whole wait: frames that do not match and events of other files in /tmp
    // use up the time but do not extend it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      take_new_bytes();
      // Takes the complete frames one by one; an unfinished one stays in `text_` for the next
      // read. With "frame 1\nend\n" the end is found at 8, the frame is "frame 1\n" and `scanned_`
      // becomes 12. Frames after a match stay unscanned for the next call.
      for (std::size_t end; (end = text_.find("end\n", scanned_)) != std::string::npos;) {
        const std::string frame = text_.substr(scanned_, end - scanned_);
        scanned_ = end + 4;
        if (shows(frame)) return Clock::now();
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd ready{inotify_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) > 0) {
        char events[4096];
        // The events only wake the loop and their content is not looked at; reading them empties
        // the queue, or poll would return at once again.
        [[maybe_unused]] const ssize_t n = read(inotify_, events, sizeof events);
      }
    }
  }

 private:
  void take_new_bytes() {
    if (fd_ < 0) {
      fd_ = open(record_.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ < 0) return;
      inotify_rm_watch(inotify_, folder_watch_);
      // The watch moves from the folder to the file before the reading below, so bytes written in
      // between are either read now or raise an event.
      inotify_add_watch(inotify_, record_.c_str(), IN_MODIFY);
    }
    char bytes[65536];
    for (ssize_t n; (n = read(fd_, bytes, sizeof bytes)) > 0;) {
      text_.append(bytes, static_cast<std::size_t>(n));
    }
  }

  std::string record_;
  pid_t child_ = -1;
  int inotify_ = -1;
  int folder_watch_ = -1;
  int fd_ = -1;
  std::string text_;
  std::size_t scanned_ = 0;
  Clock::time_point started_;
};

std::string record_path(Program program) {
  // The process id keeps parallel runs apart. The path has to stay directly in /tmp, the folder
  // that Session watches.
  return "/tmp/quilby-window-bench-" + std::to_string(getpid()) +
         (program == Program::quilby_window ? "-window" : "-peer");
}

bool first_screen(Program program, const std::string& frame) {
  if (program == Program::peer) return true;
  return frame.find("text Enter hours as decimal:") != std::string::npos &&
         frame.find("underline") != std::string::npos;
}

// The window of the newest frame, for the keyboard focus.
unsigned long window_of(const std::string& frame) {
  // The number starts 4 characters on, after " id ". The peer's records have no such field and
  // give 0.
  const auto at = frame.find(" id ");
  return at == std::string::npos ? 0 : std::stoul(frame.substr(at + 4));
}

// A program under the benchmark's keys: its session and its window.
struct KeyTarget {
  Program program;
  Session session;
  unsigned long window = 0;
  bool digit = true;  // a digit, then Backspace: the line never fills
  std::vector<double> latencies;

  explicit KeyTarget(Program which) : program(which), session(which, record_path(which)) {}
};

// Starts the program and waits for its first screen; false when none came.
bool first_frame_of(KeyTarget& target) {
  return target.session
      .wait_for_frame([&](const std::string& frame) {
        target.window = window_of(frame);
        return first_screen(target.program, frame);
      })
      .has_value();
}

// The newest top-level window other than `other`: the peer's, which its
// frame record does not name.
unsigned long newest_window_but(::Display* x, unsigned long other) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count);
  unsigned long newest = 0;
  for (unsigned i = count; i > 0 && newest == 0; --i) {
    if (children[i - 1] != other) newest = children[i - 1];
  }
  if (children != nullptr) XFree(children);
  return newest;
}

// One key to the target, with the keyboard focus on its window: the time
// from the key's press until the frame that shows it.
std::optional<double> one_key(::Display* x, KeyTarget& target) {
  XSetInputFocus(x, target.window, RevertToParent, CurrentTime);
  XSync(x, False);
  std::this_thread::sleep_for(typing_pause);
  const KeyCode key = XKeysymToKeycode(x, target.digit ? XK_1 : XK_BackSpace);
  // quilby-window's cursor stands after the prompt, or after the digit.
  const std::string cursor = target.digit ? "cursor 3 26 " : "cursor 3 25 ";
  target.digit = !target.digit;
  const auto sent = Clock::now();
  XTestFakeKeyEvent(x, key, True, 0);
  XTestFakeKeyEvent(x, key, False, 0);
  XFlush(x);
  const auto drawn = target.session.wait_for_frame([&](const std::string& frame) {
    return target.program == Program::peer || frame.find(cursor) != std::string::npos;
  }, 1000);
  if (!drawn) return std::nullopt;
  return std::chrono::duration<double>(*drawn - sent).count();
}

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Both programs open side by side; each iteration sends one key to each,
// the order turned round every other iteration, so that a shared machine's
// drift touches both alike. The iteration's time is quilby-window's.
void key_to_drawn_frame(benchmark::State& state) {
  Display* display = Display::get();
  if (display == nullptr) {
    state.SkipWithError("no Xvfb (Debian package xvfb)");
    return;
  }
  ::Display* x = display->x();
  KeyTarget quilby(Program::quilby_window);
  if (!first_frame_of(quilby)) {
    state.SkipWithError("quilby-window drew no first frame");
    return;
  }
  KeyTarget peer(Program::peer);
  if (!first_frame_of(peer)) {
    state.SkipWithError("the peer drew no first frame");
    return;
  }
  peer.window = newest_window_but(x, quilby.window);
  int round = 0;
  for (auto _ : state) {
    KeyTarget* order[] = {&quilby, &peer};
    if (round++ % 2 != 0) std::swap(order[0], order[1]);
    for (KeyTarget* target : order) {
      const std::optional<double> latency = one_key(x, *target);
      if (!latency) {
        state.SkipWithError("no frame within a second");
        return;
      }
      target->latencies.push_back(*latency);
    }
    state.SetIterationTime(quilby.latencies.back());
  }
  const double quilby_median = median_of(quilby.latencies);
  const double peer_median = median_of(peer.latencies);
  state.counters["quilby_median_us"] = quilby_median * 1e6;
  state.counters["peer_median_us"] = peer_median * 1e6;
  state.counters["ratio"] = quilby_median / peer_median;
}

// The same for the start: the two programs started in turn, the order
// turned round every other iteration.
void start_to_first_frame(benchmark::State& state) {
  if (Display::get() == nullptr) {
    state.SkipWithError("no Xvfb (Debian package xvfb)");
    return;
  }
  std::vector<double> times[2];
  int round = 0;
  for (auto _ : state) {
    Program order[] = {Program::quilby_window, Program::peer};
    if (round++ % 2 != 0) std::swap(order[0], order[1]);
    for (Program program : order) {
      Session session(program, record_path(program));
      const auto drawn = session.wait_for_frame(
          [&](const std::string& frame) { return first_screen(program, frame); });
      if (!drawn) {
        state.SkipWithError("no first frame within five seconds");
        return;
      }
      const double time = std::chrono::duration<double>(*drawn - session.started()).count();
      times[program == Program::quilby_window ? 0 : 1].push_back(time);
      if (program == Program::quilby_window) state.SetIterationTime(time);
    }
  }
  state.counters["quilby_median_ms"] = median_of(times[0]) * 1e3;
  state.counters["peer_median_ms"] = median_of(times[1]) * 1e3;
  state.counters["ratio"] = median_of(times[0]) / median_of(times[1]);
}

BENCHMARK(key_to_drawn_frame)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(start_to_first_frame)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

// The window beside the least SDL program, both under one Xvfb in one run:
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

void key_to_drawn_frame(benchmark::State& state, Program program) {
  Display* display = Display::get();
  if (display == nullptr) {
    state.SkipWithError("no Xvfb (Debian package xvfb)");
    return;
  }
  Session session(program, record_path(program));
  unsigned long window = 0;
  if (!session.wait_for_frame([&](const std::string& frame) {
        // Stored for every frame looked at, so after the wait it belongs to the frame that
        // matched.
        window = window_of(frame);
        return first_screen(program, frame);
      })) {
    state.SkipWithError("the program drew no first frame");
    return;
  }
  ::Display* x = display->x();
  if (window != 0) XSetInputFocus(x, window, RevertToParent, CurrentTime);
  if (program == Program::peer) {
    // The peer's window: the newest top-level one.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count);
    // XQueryTree lists the children from the bottom of the stack to the top, so the last is the
    // topmost.
    if (count > 0) XSetInputFocus(x, children[count - 1], RevertToParent, CurrentTime);
    if (children != nullptr) XFree(children);
  }
  // Waits until the server has handled the focus request, before any key is timed.
  XSync(x, False);
  const KeyCode one = XKeysymToKeycode(x, XK_1);
  const KeyCode backspace = XKeysymToKeycode(x, XK_BackSpace);
  std::vector<double> latencies;
  bool digit = true;  // a digit, then Backspace: the line never fills
  for (auto _ : state) {
    std::this_thread::sleep_for(typing_pause);
    // The two keys leave the cursor in different columns, so a late frame of the key before does
    // not match. The blank at the end of the pattern keeps column 25 from matching 250.
    const KeyCode key = digit ? one : backspace;
    // quilby-window's cursor stands after the prompt, or after the digit.
    const std::string cursor = digit ? "cursor 3 26 " : "cursor 3 25 ";
    digit = !digit;
    const auto sent = Clock::now();
    XTestFakeKeyEvent(x, key, True, 0);
    XTestFakeKeyEvent(x, key, False, 0);
    // Without the flush the key events could stay in Xlib's own buffer while the wait runs out.
    XFlush(x);
    const auto drawn = session.wait_for_frame([&](const std::string& frame) {
      return program == Program::peer || frame.find(cursor) != std::string::npos;
    }, 1000);
    if (!drawn) {
      state.SkipWithError("no frame within a second");
      break;
    }
    const std::chrono::duration<double> latency = *drawn - sent;
    state.SetIterationTime(latency.count());
    latencies.push_back(latency.count());
  }
  if (latencies.empty()) return;
  std::sort(latencies.begin(), latencies.end());
  // With 200 sorted values this is index 100, and the 90th percentile below is index 180; both
  // stay below the size for any count above 0.
  state.counters["median_us"] = latencies[latencies.size() / 2] * 1e6;
  state.counters["p90_us"] = latencies[latencies.size() * 9 / 10] * 1e6;
}

void start_to_first_frame(benchmark::State& state, Program program) {
  if (Display::get() == nullptr) {
    state.SkipWithError("no Xvfb (Debian package xvfb)");
    return;
  }
  std::vector<double> times;
  for (auto _ : state) {
    // A new process for each iteration. Its destructor runs at the end of the loop body, after the
    // time is taken, and frees the path for the next one.
    Session session(program, record_path(program));
    const auto drawn = session.wait_for_frame(
        [&](const std::string& frame) { return first_screen(program, frame); });
    if (!drawn) {
      state.SkipWithError("no first frame within five seconds");
      break;
    }
    const std::chrono::duration<double> time = *drawn - session.started();
    state.SetIterationTime(time.count());
    times.push_back(time.count());
  }
  if (times.empty()) return;
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times[times.size() / 2] * 1e3;
}

// The iteration counts are fixed, and UseManualTime makes the times set in the loop the reported
// ones, without the pauses and the teardown.
BENCHMARK_CAPTURE(key_to_drawn_frame, quilby_window, Program::quilby_window)
    ->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(key_to_drawn_frame, sdl_peer, Program::peer)
    ->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(start_to_first_frame, quilby_window, Program::quilby_window)
    ->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(start_to_first_frame, sdl_peer, Program::peer)
    ->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

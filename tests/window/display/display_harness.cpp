#include "window/display/display_harness.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/process_state.h"

extern char** environ;

namespace quilby::display {

namespace {

using Clock = std::chrono::steady_clock;

// Tries each folder of PATH in order, with a plain default when PATH is unset.
bool on_path(const char* program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Spawns `arguments` with `environment` and the standard streams as given;
// the child's process id.
pid_t spawn(const std::vector<std::string>& arguments, char** environment, int out_fd = -1) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 2);
  }
  // Every signal as a fresh process has it, whatever the test inherited.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environment);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + arguments[0]);
  return pid;
}

// Typed by the tests: accents, symbols, box drawing, Greek.
constexpr char32_t extra_characters[] = {U'é', U'½', U'£', U'░', U'│', U'π'};

// The virtual display of this test process, started at its first use and
// ended with the process.
class VirtualDisplay {
 public:
  static VirtualDisplay& get() {
    // Built at the first call and destroyed at normal process exit, so all sessions of one test
    // process share the same server.
    static VirtualDisplay display;
    return display;
  }
  ~VirtualDisplay() {
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

 private:
  VirtualDisplay() {
    int ends[2];
    // The descriptors are inherited across the spawn under the same numbers, which is why the
    // write end's number can be passed as an argument.
    if (::pipe(ends) != 0) throw std::runtime_error("pipe");
    // Xvfb writes the number of the display it found free to this fd.
    const std::vector<std::string> arguments = {"Xvfb", "-displayfd", std::to_string(ends[1]),
                                                "-screen", "0", "1600x1200x24", "-nolisten",
                                                "tcp"};
    server_ = spawn(arguments, environ, ::open("/dev/null", O_WRONLY));
    ::close(ends[1]);
    // The reading stops at the newline or at end of file. End of file can come only because this
    // process has closed its own write end, so a server that dies early leaves `number` empty
    // instead of blocking the test.
    std::string number;
    char c = 0;
    while (::read(ends[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ends[0]);
    if (number.empty()) throw std::runtime_error("Xvfb gave no display");
    name_ = ":" + number;
    ::setenv("DISPLAY", name_.c_str(), 1);
    // Must follow the setenv: XOpenDisplay(nullptr) finds the new server through DISPLAY.
    add_keys();
  }

  // The characters beyond ASCII that the tests type get keys of their own
  // in the keyboard map, before any program starts: xdotool would otherwise
  // remap a key for each of them for a moment, and a program can lose such
  // a key while its keyboard map is reloaded.
  static void add_keys() {
    Display* x = XOpenDisplay(nullptr);
    if (x == nullptr) return;
    int first = 0;
    int last = 0;
    XDisplayKeycodes(x, &first, &last);
    int per_key = 0;
    KeySym* map = XGetKeyboardMapping(x, static_cast<KeyCode>(first), last - first + 1, &per_key);
    std::vector<int> free_keys;
    for (int code = first; code <= last; ++code) {
      bool unused = true;
      // The map is one flat array with `per_key` symbols for each key code. With first = 8 and
      // per_key = 7, symbol 1 of code 10 is at (10 - 8) * 7 + 1 = 15. A key is free only if all
      // its symbols are NoSymbol.
      for (int i = 0; i < per_key; ++i) unused = unused && map[(code - first) * per_key + i] == NoSymbol;
      if (unused) free_keys.push_back(code);
    }
    XFree(map);
    std::size_t next = 0;
    for (const char32_t character : extra_characters) {
      // When the free keys run out, the remaining characters get no key of their own.
      if (next == free_keys.size()) break;
      // A keysym for a character: its Latin-1 code, or 0x1000000 plus its code point.
      KeySym symbol = character < 0x100 ? character : 0x1000000 + character;
      // For example 'é' (U+00E9) gives 0xE9 and 'π' (U+03C0) gives 0x10003C0.
      XChangeKeyboardMapping(x, free_keys[next++], 1, &symbol, 1);
    }
    // Xlib buffers requests; this waits until the server has handled them, so the map is complete
    // before a program can start.
    XSync(x, False);
    XCloseDisplay(x);
  }

  pid_t server_ = -1;
  std::string name_;
};

// Splits a wait status into an exit status or the number of the killing signal; a status that is
// neither, such as a stop, gives no ending.
std::optional<Ending> ending_of(int status) {
  if (WIFEXITED(status)) return Ending{true, WEXITSTATUS(status)};
  if (WIFSIGNALED(status)) return Ending{false, WTERMSIG(status)};
  return std::nullopt;
}

}  // namespace

// The numbers start in column 29, after 28 blanks.
std::string result_row(const std::string& numbers) { return std::string(28, ' ') + numbers; }

// A file that cannot be opened reads as empty. The waits rely on this while the program has not
// yet created its record.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// Stops at the first tool not found; `which` is left untouched when all are there.
bool tools_missing(std::string& which) {
  for (const char* tool : {"Xvfb", "xdotool", "import"}) {
    if (!on_path(tool)) {
      which = tool;
      return true;
    }
  }
  return false;
}

// Rows count from 1, and a row outside the frame reads as empty. Trailing blanks are cut; for a
// row of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is empty
// too.
std::string Frame::row(int row_number) const {
  if (row_number < 1 || static_cast<std::size_t>(row_number) > text.size()) return {};
  const std::string& cells = text[static_cast<std::size_t>(row_number - 1)];
  return cells.substr(0, cells.find_last_not_of(' ') + 1);
}

namespace {
// A row holds two hex digits per cell without separators: column 3 starts at offset 4. A row that
// is not there throws from at(), since row 0 also wraps to a huge index.
std::uint8_t hex_cell(const std::vector<std::string>& rows, int row_number, int column) {
  const std::string& hex = rows.at(static_cast<std::size_t>(row_number - 1));
  return static_cast<std::uint8_t>(
      std::stoi(hex.substr(static_cast<std::size_t>((column - 1) * 2), 2), nullptr, 16));
}
}  // namespace

std::uint8_t Frame::byte(int row_number, int column) const {
  return hex_cell(bytes, row_number, column);
}
std::uint8_t Frame::attribute(int row_number, int column) const {
  return hex_cell(attributes, row_number, column);
}

std::string Frame::screen() const {
  std::string out = std::string("frame ") + std::to_string(number) + ", cursor " +
                    std::to_string(cursor_row) + "," + std::to_string(cursor_column) + " " +
                    cursor_shape + "\n";
  for (int r = 1; r <= static_cast<int>(text.size()); ++r) out.append("|").append(row(r)).append("\n");
  return out;
}

// Collects lines into one frame and keeps it only at "end", so a frame the program is still
// writing is left out until a later read finds it whole.
std::vector<Frame> parse_frames(std::string_view record) {
  std::vector<Frame> frames;
  std::istringstream in{std::string(record)};
  std::string line;
  Frame frame;
  while (std::getline(in, line)) {
    if (line.rfind("frame ", 0) == 0) {
      // Starts from an empty frame; otherwise the rows of the previous one would stay and the new
      // ones pile up behind them.
      frame = Frame{};
      frame.number = std::stoull(line.substr(6));
    } else if (line.rfind("window ", 0) == 0) {
      std::sscanf(line.c_str(), "window %d %d scale %d at %d %d id %lu", &frame.window_width,
                  &frame.window_height, &frame.scale, &frame.x, &frame.y, &frame.window_id);
    } else if (line.rfind("cursor ", 0) == 0) {
      char shape[16] = {};
      char on[4] = {};
      // The widths are one less than the buffers, leaving room for the terminating zero.
      std::sscanf(line.c_str(), "cursor %d %d %15s %3s", &frame.cursor_row, &frame.cursor_column,
                  shape, on);
      frame.cursor_shape = shape;
      frame.cursor_on = std::strcmp(on, "on") == 0;
    } else if (line.rfind("bells ", 0) == 0) {
      char kind[8] = {};
      char flash[4] = {};
      std::sscanf(line.c_str(), "bells %d %7s flash %3s", &frame.bells, kind, flash);
      frame.tone = std::strcmp(kind, "tone") == 0;
      frame.flash_on = std::strcmp(flash, "on") == 0;
    } else if (line.rfind("text ", 0) == 0) {
      // Cuts just the five characters of the tag, so leading blanks of the row survive and columns
      // stay right.
      frame.text.push_back(line.substr(5));
    } else if (line.rfind("byte ", 0) == 0) {
      frame.bytes.push_back(line.substr(5));
    } else if (line.rfind("attr ", 0) == 0) {
      frame.attributes.push_back(line.substr(5));
    } else if (line == "end") {
      frames.push_back(frame);
    }
  }
  return frames;
}

WindowSession::WindowSession(Options options) {
  VirtualDisplay::get();
  char pattern[] = "/tmp/quilby-window-test-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  directory_ = pattern;
  record_ = directory_ + "/frames";

  // The environment of the test without the entries the program reads,
  // then the ones the test gives.
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    if (text.starts_with("NO87=") || text.starts_with("QUILBY_") ||
        text.starts_with("SDL_AUDIODRIVER=") || text.starts_with("SDL_VIDEODRIVER=")) {
      continue;
    }
    entries.push_back(text);
  }
  entries.push_back("QUILBY_WINDOW_DUMP=" + record_);
  // The virtual display by name: a window that cannot be opened there says
  // why, rather than SDL taking a driver that draws nowhere.
  entries.emplace_back("SDL_VIDEODRIVER=x11");
  // The dummy driver is a sound device that plays nowhere; a driver that
  // does not exist leaves the window without sound.
  entries.push_back(std::string("SDL_AUDIODRIVER=") + (options.sound ? "dummy" : "none"));
#if defined(__SANITIZE_THREAD__)
  // Under ThreadSanitizer: SDL's own renderer, without the threads of the
  // display's OpenGL driver, whose races are none of the program's.
  entries.emplace_back("SDL_RENDER_DRIVER=software");
  entries.emplace_back("SDL_FRAMEBUFFER_ACCELERATION=0");
#endif
  for (const std::string& entry : options.environment) entries.push_back(entry);
  std::vector<char*> environment;
  for (std::string& entry : entries) environment.push_back(entry.data());
  environment.push_back(nullptr);

  const int log = ::open((directory_ + "/log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  program_ = spawn({QUILBY_WINDOW_BINARY}, environment.data(), log);
  ::close(log);
  if (!wait_until([](const Frame& frame) { return frame.window_id != 0; })) {
    throw std::runtime_error("quilby-window drew no frame: " + read_file(directory_ + "/log"));
  }
  // No window manager: the keyboard goes where the focus is put.
  run_tool({"xdotool", "windowfocus", std::to_string(window_id())});
}

WindowSession::~WindowSession() {
  // With an ending stored, the process is already collected and its id may belong to another
  // process, so it must not be signalled.
  if (program_ > 0 && !ending_) {
    ::kill(program_, SIGKILL);
    ::waitpid(program_, nullptr, 0);
  }
  // rmdir removes only an empty directory, so the files go first; one that was never made is no
  // problem.
  std::remove(record_.c_str());
  std::remove((directory_ + "/log").c_str());
  std::remove((directory_ + "/shot.rgb").c_str());
  ::rmdir(directory_.c_str());
}

void WindowSession::run_tool(const std::vector<std::string>& arguments) const {
  const pid_t pid = spawn(arguments, environ);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The message names the first two arguments, so callers must pass at least two.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(arguments[0] + " " + arguments[1] + " failed");
  }
}

unsigned long WindowSession::window_id() const { return last().window_id; }

namespace {

// A key combination for xdotool with its key given by its key code, where
// the key's name is the first symbol of that key: xdotool looks a name up
// among all the symbols of the keyboard map and may hold modifiers to reach
// it (with some maps Alt for a function key, which makes Ctrl+F10 a switch
// of virtual terminals). The modifiers named stay names.
std::string by_key_code(Display* x, std::string_view combination) {
  const std::size_t last = combination.rfind('+');
  const std::size_t start = last == std::string_view::npos || last + 1 == combination.size() ? 0 : last + 1;
  const std::string name(combination.substr(start));
  const KeySym symbol = XStringToKeysym(name.c_str());
  if (x == nullptr || symbol == NoSymbol) return std::string(combination);
  const KeyCode code = XKeysymToKeycode(x, symbol);
  // xdotool reads a one-digit number as the digit's key, not as a code.
  if (code < 10 || XkbKeycodeToKeysym(x, code, 0, 0) != symbol) return std::string(combination);
  return std::string(combination.substr(0, start)) + std::to_string(code);
}

}  // namespace

void WindowSession::key(std::initializer_list<std::string_view> names) {
  std::vector<std::string> arguments = {"xdotool", "key", "--delay", "20"};
  Display* x = XOpenDisplay(nullptr);
  for (const std::string_view name : names) arguments.push_back(by_key_code(x, name));
  if (x != nullptr) XCloseDisplay(x);
  run_tool(arguments);
}

void WindowSession::type(std::string_view text) {
  // The "--" keeps text that starts with a dash from being taken as an option.
  run_tool({"xdotool", "type", "--delay", "20", "--", std::string(text)});
}

std::vector<Frame> WindowSession::frames() const { return parse_frames(read_file(record_)); }

Frame WindowSession::last() const {
  std::vector<Frame> all = frames();
  // Before the first complete frame this is a default Frame with no rows, which wait_until does
  // not count as drawn.
  return all.empty() ? Frame{} : all.back();
}

bool WindowSession::wait_until(const std::function<bool(const Frame&)>& condition,
                               std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const Frame frame = last();
    if (!frame.text.empty() && condition(frame)) return true;
    if (Clock::now() > deadline) return false;
    if (!ending_) {
      int status = 0;
      // With WNOHANG the call returns 0 while the program runs, and its id once, when it has
      // ended; the status is stored at that moment.
      if (::waitpid(program_, &status, WNOHANG) == program_) ending_ = ending_of(status);
    }
    if (ending_) {
      // The program may have drawn between the read above and its end. No frame can follow now, so
      // this second look is final and saves waiting for the timeout.
      const Frame final_frame = last();
      return !final_frame.text.empty() && condition(final_frame);
    }
    std::this_thread::sleep_for(10ms);
  }
}

bool WindowSession::wait_for_row(int row, std::string_view text) {
  // Row text comes without its trailing blanks, so a `text` that ends in a blank never matches.
  return wait_until([&](const Frame& frame) { return frame.row(row) == text; });
}

bool WindowSession::waits_at_prompt(int row) {
  return wait_until([&](const Frame& frame) {
    // The text alone could match before the program is ready for input; the cursor must also stand
    // in the row and be visible.
    return frame.row(row) == prompt_shown && frame.cursor_row == row &&
           frame.cursor_column == 25 && frame.cursor_shape != "hidden";
  });
}

void WindowSession::resize(int width, int height) {
  // From the top-left corner, so that the whole window stays on the display.
  run_tool({"xdotool", "windowmove", std::to_string(window_id()), "0", "0"});
  // Does not wait for a frame of the new size; that is for the caller.
  run_tool({"xdotool", "windowsize", std::to_string(window_id()), std::to_string(width),
            std::to_string(height)});
}

void WindowSession::close_window() {
  // What a window manager sends for the close button.
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) throw std::runtime_error("cannot open the display");
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window_id();
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  // Format 32 makes the data be read as the longs of `data.l`.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the message goes to the client that created the window.
  XSendEvent(x, window_id(), False, NoEventMask, &event);
  XFlush(x);
  XCloseDisplay(x);
}

void WindowSession::signal(int signal_number) { ::kill(program_, signal_number); }

// Returns a stored ending at once, even one found by wait_until. An empty result means still
// running, and the call may be repeated.
std::optional<Ending> WindowSession::wait_for_end(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!ending_) {
    int status = 0;
    if (::waitpid(program_, &status, WNOHANG) == program_) {
      ending_ = ending_of(status);
      break;
    }
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
  return ending_;
}

std::optional<Ending> WindowSession::answer_closing_prompt() {
  if (!wait_for_rest()) return ending_;
  key({"x"});
  return wait_for_end();
}

// The program's thread: the one beside the event loop that bears the
// program's name (the display driver's threads have names of their own, or
// sleep on their locks) and waits in poll. Known once it has been seen
// waiting.
pid_t WindowSession::program_thread() {
  if (program_thread_ != 0) return program_thread_;
  const std::string name = testing::thread_name(program_, program_);
  pid_t found = 0;
  for (const pid_t thread : testing::threads_of(program_)) {
    if (thread == program_ || testing::thread_name(program_, thread) != name) continue;
    if (!testing::sleeps_in_poll(program_, thread)) continue;
    if (found != 0) return 0;  // not yet told apart
    found = thread;
  }
  program_thread_ = found;
  return found;
}

bool WindowSession::program_waits() {
  const pid_t thread = program_thread();
  return thread != 0 && testing::sleeps_in_poll(program_, thread);
}

long WindowSession::sleeps_so_far() {
  const pid_t thread = program_thread();
  return thread == 0 ? -1 : testing::sleeps_so_far(program_, thread);
}

bool WindowSession::wait_for_rest(long slept) {
  const auto deadline = Clock::now() + patience;
  for (;;) {
    if (wait_for_end(0ms)) return false;
    if ((slept < 0 || sleeps_so_far() > slept) && program_waits()) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
}

bool WindowSession::rests_after(const std::function<void()>& action) {
  // The thread is known before the action: it waits for it.
  if (!wait_for_rest()) return false;
  const long slept = sleeps_so_far();
  action();
  return wait_for_rest(slept);
}

std::vector<std::uint32_t> WindowSession::screenshot(int& width, int& height) const {
  // Where the window lies on the display.
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) throw std::runtime_error("cannot open the display");
  int left = 0;
  int top = 0;
  Window child = 0;
  // Translates the window's own corner (0, 0) into coordinates of the root window, which the crop
  // below needs.
  XTranslateCoordinates(x, window_id(), DefaultRootWindow(x), 0, 0, &left, &top, &child);
  XWindowAttributes attributes{};
  XGetWindowAttributes(x, window_id(), &attributes);
  XCloseDisplay(x);
  width = attributes.width;
  height = attributes.height;

  const std::string shot = directory_ + "/shot.rgb";
  // The geometry reads width x height + left + top: a 640 by 400 window at (10, 20) gives
  // "640x400+10+20".
  run_tool({"import", "-window", "root", "-crop",
            std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(left) +
                "+" + std::to_string(top),
            "-depth", "8", "rgb:" + shot});
  const std::string bytes = read_file(shot);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height));
  // Three bytes per pixel: 640 by 400 needs 768000. A window partly off the display yields a
  // smaller crop and ends here instead of reading past the data.
  if (bytes.size() < pixels.size() * 3) {
    throw std::runtime_error("short screenshot: " + std::to_string(bytes.size()) + " bytes for " +
                             std::to_string(width) + "x" + std::to_string(height) + "+" +
                             std::to_string(left) + "+" + std::to_string(top));
  }
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // Where char is signed, 0xFF would become -1 and fill the higher bits of the pixel; the cast
    // keeps it at 255.
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[3 * i + k]); };
    // Red is highest: the bytes 12 34 56 in hex become 0x123456.
    pixels[i] = static_cast<std::uint32_t>(byte(0) << 16 | byte(1) << 8 | byte(2));
  }
  return pixels;
}

}  // namespace quilby::display

// quilby-window: the same program in a window of its own. The main thread
// opens the window and runs its event loop; the program runs on a thread
// of its own, from start-up on, and ends the process through the loop.
// The command line is read first: --help, --version and a wrong argument
// are answered without opening a window.
#include <SDL.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>

#include "platform/posix/posix_thread.h"
#include "platform/window/screen_window.h"
#include "platform/window/sdl_keys.h"
#include "runtime/window_command_line.h"
#include "platform/window/window_platform.h"
#include "runtime/startup.h"

namespace {

using quilby::KeyEvent;
using quilby::window::ScreenWindow;
using quilby::window::WindowPlatform;

// The exit status when there is no window to be had.
constexpr int exit_status_no_window = 1;
// How long the event loop waits for the frame of a key it delivered; a
// program that computes longer is drawn when its wake-up comes.
constexpr std::chrono::microseconds key_frame_wait{4000};

// Whether the environment names a desktop or a video driver.
bool desktop_named() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// SDL's video start-up, quietly where no desktop can be reached: without a
// runtime directory (XDG_RUNTIME_DIR unset or not a path) the Wayland
// library reports that on standard error before quilby's own message. It
// gets an empty private one for the start-up, where no display is found.
bool start_video() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
  char* const before = runtime != nullptr ? ::strdup(runtime) : nullptr;
  char stand_in[] = "/tmp/quilby-window-XXXXXX";
  const bool made = ::mkdtemp(stand_in) != nullptr;
  if (made) ::setenv("XDG_RUNTIME_DIR", stand_in, 1);
  const bool started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
  if (made) {
    ::rmdir(stand_in);
    if (before != nullptr) {
      ::setenv("XDG_RUNTIME_DIR", before, 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
  }
  ::free(before);
  return started;
}

class EventLoop {
 public:
  EventLoop(WindowPlatform& platform, ScreenWindow& screen, std::uint32_t program_event)
      : platform_(platform), screen_(screen), program_event_(program_event) {}

  [[noreturn]] void run() {
    for (;;) {
      SDL_Event event;
      const int wait = screen_.milliseconds_to_next_change(ScreenWindow::Clock::now());
      const bool got = wait < 0 ? SDL_WaitEvent(&event) == 1
                                : SDL_WaitEventTimeout(&event, wait) == 1;
      if (got) {
        const std::uint64_t shows = platform_.shows();
        handle(event);
        // Everything that is already there before one frame is drawn.
        while (SDL_PollEvent(&event) == 1) handle(event);
        // The frame of the keys delivered, once the program shows it.
        if (delivered_) platform_.wait_for_show(shows, key_frame_wait);
        delivered_ = false;
      }
      draw();
      if (const auto status = platform_.exit_status()) platform_.end(*status);
    }
  }

 private:
  void handle(const SDL_Event& event) {
    const auto now = ScreenWindow::Clock::now();
    // SDL sends the text of a key right after its press.
    if (event.type != SDL_TEXTINPUT) drop_text_ = false;
    switch (event.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        key(event.key);
        break;
      case SDL_TEXTINPUT:
        text(event.text.text);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_EXPOSED) {
          screen_.resized();
        }
        break;
      case SDL_QUIT:
        platform_.window_closed();
        break;
      default:
        if (event.type == program_event_ && event.user.code == WindowPlatform::wake_room) {
          platform_.deliver_held();
        }
        if (event.type == program_event_ && event.user.code == WindowPlatform::wake_bell) {
          draw();  // the bell follows what was shown before it
          for (int bells = platform_.take_bells(); bells > 0; --bells) screen_.ring(now);
        }
        break;
    }
  }

  void key(const SDL_KeyboardEvent& event) {
    const bool pressed = event.type == SDL_KEYDOWN;
    // The keypad typed its digit when the digit's text is the next event:
    // SDL queues a key's text right behind its press.
    SDL_Event next;
    const bool text_next = pressed &&
                           SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
                           next.type == SDL_TEXTINPUT;
    const auto mapped = quilby::window::map_sdl_key(event.keysym.sym, event.keysym.scancode,
                                                    event.keysym.mod, text_next);
    if (pressed) {
      // A key that makes text arrives as that text; the text that the
      // desktop makes of a Ctrl or Alt combination, or of the keypad, is
      // not typed a second time.
      if (mapped.comes_as_text) return;
      drop_text_ = true;
    }
    platform_.deliver(KeyEvent{mapped.key, pressed});
    if (pressed) delivered_ = true;
  }

  void text(const char* utf8) {
    if (drop_text_) return;
    quilby::Key keys[SDL_TEXTINPUTEVENT_TEXT_SIZE];
    const std::size_t count = quilby::window::text_to_keys(utf8, keys, std::size(keys));
    for (std::size_t i = 0; i < count; ++i) platform_.deliver(KeyEvent{keys[i], true});
    if (count > 0) delivered_ = true;
  }

  void draw() {
    const auto now = ScreenWindow::Clock::now();
    quilby::ScreenGrid grid;
    std::uint64_t number = 0;
    const bool changed = platform_.take_frame(grid, number);
    if (changed) screen_.set_grid(grid, now);
    screen_.update(now);
    if (changed) platform_.frame_drawn(number);
  }

  WindowPlatform& platform_;
  ScreenWindow& screen_;
  const std::uint32_t program_event_;
  // The text right after the press of a key delivered as a key is that
  // key's, already typed. Text after a key that makes text, or with no key
  // press before it (an input method, a character the keyboard map gained
  // for a moment), is typed.
  bool drop_text_ = false;
  // A key was delivered since the last frame was drawn.
  bool delivered_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const quilby::CommandLine command = quilby::window::parse_window_command_line(
      {argv, static_cast<std::size_t>(argc > 0 ? argc : 0)});
  if (const auto status = quilby::answer_command_line(command, quilby::window::window_answers())) {
    return *status;
  }
  // The signals are the program's, as in the terminal: SDL must not turn
  // the interrupt and termination signals into a quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Without a desktop SDL falls back to drawing nowhere: a window no one
  // sees, waiting for keys that never come (only when asked for by name),
  // or, as a layer over a later SDL, finds no video device at all.
  const bool started = start_video();
  const std::string_view driver = started ? SDL_GetCurrentVideoDriver() : "";
  if ((!started && !desktop_named()) ||
      ((driver == "offscreen" || driver == "dummy") && std::getenv("SDL_VIDEODRIVER") == nullptr)) {
    std::fprintf(stderr, "quilby-window: no desktop to open a window on (DISPLAY or WAYLAND_DISPLAY)\n");
    return exit_status_no_window;
  }
  if (!started) {
    std::fprintf(stderr, "quilby-window: no window: %s\n", SDL_GetError());
    return exit_status_no_window;
  }
  const Uint32 program_event = SDL_RegisterEvents(1);
  // The loop never returns and the process ends by _Exit, so what main
  // holds lives as long as the program's thread: nothing is destroyed
  // under it.
  const std::unique_ptr<ScreenWindow> screen = ScreenWindow::open(std::getenv("QUILBY_WINDOW_DUMP"));
  if (!screen) {
    std::fprintf(stderr, "quilby-window: no window: %s\n", SDL_GetError());
    return exit_status_no_window;
  }
  SDL_StartTextInput();
  WindowPlatform platform(program_event);
  EventLoop loop(platform, *screen, program_event);
  quilby::Thread program;
  if (!program.start([](void* window) { quilby::start(*static_cast<WindowPlatform*>(window)); },
                     &platform)) {
    std::fprintf(stderr, "quilby-window: no thread for the program\n");
    return exit_status_no_window;
  }
  loop.run();
}

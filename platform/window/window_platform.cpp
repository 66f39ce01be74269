#include "platform/window/window_platform.h"

#include <SDL_events.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <mutex>

#include "platform/posix/io.h"

namespace quilby::window {

namespace {

// How long the NO87 text waits to be drawn before the program goes on.
constexpr std::chrono::seconds early_text_wait{2};

}  // namespace

WindowPlatform::WindowPlatform(std::uint32_t program_event) : program_event_(program_event) {}

void WindowPlatform::wake_event_loop(Wake what) {
  SDL_Event event{};
  event.type = program_event_;
  event.user.code = what;
  SDL_PushEvent(&event);
}

bool WindowPlatform::show(const ScreenGrid& grid) {
  {
    std::lock_guard lock(frame_mutex_);
    latest_ = grid;
    ++shows_;
  }
  frame_made_.notify_one();
  // One waiting event is enough: the loop draws the latest grid.
  if (!frame_waiting_.exchange(true, std::memory_order_acq_rel)) wake_event_loop(wake_frame);
  return true;
}

bool WindowPlatform::bell() {
  bells_.fetch_add(1, std::memory_order_acq_rel);
  wake_event_loop(wake_bell);
  return true;
}

void WindowPlatform::set_key_hook(KeyHook* hook) {
  keys_.set_hook(hook);
  // The interrupt, hang-up and termination signals, as for the terminal.
  devices_.set_key_hook(hook);
}

std::optional<Key> WindowPlatform::next_key() {
  bool made_room = false;
  const std::optional<Key> key = keys_.next_key(made_room);
  if (made_room) wake_event_loop(wake_room);
  return key;
}

void WindowPlatform::wait_for_key(int milliseconds) {
  if (!keys_.empty()) return;
  // A wake-up that came before the wait ends it, as a byte left in a pipe.
  io::wait(-1, 0, milliseconds);
}

void WindowPlatform::wait_for_control_event() { io::wait(-1, 0, -1); }

void WindowPlatform::discard_keys() {
  keys_.discard();
}

Platform::ReadResult WindowPlatform::read_input(std::uint8_t*, std::size_t) {
  // Never asked: the input is the keyboard.
  return {};
}

WriteResult WindowPlatform::write_output(const std::uint8_t* bytes, std::size_t count) {
  if (taken_.load(std::memory_order_acquire)) return {count, 0, false};
  early_.write(bytes, count);
  show(early_.grid());
  // The text is seen before the program draws over it.
  std::lock_guard lock(frame_mutex_);
  const std::uint64_t number = shows_;
  frame_shown_.wait_for(frame_mutex_, early_text_wait, [&] { return drawn_show_ >= number; });
  return {count, 0, false};
}

void WindowPlatform::exit_process(int status) {
  exit_status_.store(status, std::memory_order_release);
  wake_event_loop(wake_exit);
  for (;;) ::pause();  // the event loop ends the process
}

void WindowPlatform::wake_program() { io::wake(); }

void WindowPlatform::deliver(const KeyEvent& event) {
  // Also after a swallowed key: the hook may have raised a control event,
  // and a wait for a device that takes no more ends to act on it.
  if (keys_.deliver(event)) wake_program();
}

void WindowPlatform::deliver_held() {
  keys_.deliver_held();
  wake_program();
}

void WindowPlatform::window_closed() {
  if (KeyHook* hook = keys_.hook()) {
    // As the hang-up signal does: what the program still writes goes only
    // as far as the device takes it at once.
    hook->on_end_signal(SIGHUP);
    io::stop_waiting();
    wake_program();
  } else {
    // Closed before the program began: nothing to end but the process.
    end(128 + SIGHUP);
  }
}

bool WindowPlatform::take_frame(ScreenGrid& grid, std::uint64_t& number) {
  frame_waiting_.store(false, std::memory_order_release);
  std::lock_guard lock(frame_mutex_);
  if (shows_ == taken_show_) return false;
  grid = latest_;
  number = taken_show_ = shows_;
  return true;
}

std::uint64_t WindowPlatform::shows() {
  std::lock_guard lock(frame_mutex_);
  return shows_;
}

void WindowPlatform::wait_for_show(std::uint64_t shows, std::chrono::microseconds limit) {
  std::lock_guard lock(frame_mutex_);
  frame_made_.wait_for(frame_mutex_, limit, [&] { return shows_ > shows; });
}

void WindowPlatform::frame_drawn(std::uint64_t number) {
  {
    std::lock_guard lock(frame_mutex_);
    drawn_show_ = number;
  }
  frame_shown_.notify_all();
}

std::optional<int> WindowPlatform::exit_status() const {
  const int status = exit_status_.load(std::memory_order_acquire);
  return status >= 0 ? std::optional<int>(status) : std::nullopt;
}

}  // namespace quilby::window

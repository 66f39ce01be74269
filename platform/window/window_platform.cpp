#include "platform/window/window_platform.h"

#include <SDL_events.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>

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

void WindowPlatform::show(const ScreenGrid& grid) {
  {
    std::lock_guard lock(frame_mutex_);
    latest_ = grid;
    ++shows_;
  }
  // One waiting event is enough: the loop draws the latest grid.
  if (!frame_waiting_.exchange(true, std::memory_order_acq_rel)) wake_event_loop(wake_frame);
}

void WindowPlatform::bell() {
  bells_.fetch_add(1, std::memory_order_acq_rel);
  wake_event_loop(wake_bell);
}

void WindowPlatform::set_key_hook(KeyHook* hook) {
  hook_.store(hook, std::memory_order_release);
  // The interrupt, hang-up and termination signals, as for the terminal.
  posix_.set_key_hook(hook);
}

void WindowPlatform::wait_for_key(int milliseconds) {
  if (!keys_.empty()) return;
  std::unique_lock lock(wake_mutex_);
  wake_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                 [&] { return woken_ || !keys_.empty(); });
  woken_ = false;
}

Platform::ReadResult WindowPlatform::read_input(std::uint8_t*, std::size_t) {
  // Never asked: the input is the keyboard.
  return {0, false};
}

WriteResult WindowPlatform::write_output(const std::uint8_t* bytes, std::size_t count) {
  if (taken_.load(std::memory_order_acquire)) return {count, 0};
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t byte = bytes[i];
    if (byte == '\r') {
      early_column_ = 1;
    } else if (byte == '\n') {
      if (early_row_ < screen_height) ++early_row_;
    } else if (early_column_ <= screen_width) {
      early_.at(early_row_, early_column_++).character = byte;
    }
  }
  early_.cursor_row = early_row_;
  early_.cursor_column = std::min(early_column_, screen_width);
  show(early_);
  // The text is seen before the program draws over it.
  std::unique_lock lock(frame_mutex_);
  const std::uint64_t number = shows_;
  frame_shown_.wait_for(lock, early_text_wait, [&] { return drawn_show_ >= number; });
  return {count, 0};
}

void WindowPlatform::exit_process(int status) {
  exit_status_.store(status, std::memory_order_release);
  wake_event_loop(wake_exit);
  for (;;) ::pause();  // the event loop ends the process
}

void WindowPlatform::wake_program() {
  {
    std::lock_guard lock(wake_mutex_);
    woken_ = true;
  }
  wake_.notify_one();
}

void WindowPlatform::deliver(const KeyEvent& event) {
  KeyHook* hook = hook_.load(std::memory_order_acquire);
  const bool swallowed = hook != nullptr && hook->on_key(event);
  if (!swallowed && event.pressed && reaches_keyboard_buffer(event.key)) {
    keys_.push(event.key);  // a full buffer drops the key
  }
  // Also after a swallowed key: the hook may have raised a control event.
  wake_program();
}

void WindowPlatform::window_closed() {
  if (KeyHook* hook = hook_.load(std::memory_order_acquire)) {
    hook->on_end_signal(SIGHUP);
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

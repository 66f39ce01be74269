/*
 * Joins the program's thread to the browser's through shared state. Grids go one way: show()
 * stores the newest and counts it, take_frame() hands it over with that count, and frame_drawn()
 * reports the count back, which write_output() waits for until the console is taken over. Keys go
 * the other way: deliver() feeds them to keys_ and sets woken_, on which the program's waits
 * sleep. One mutex guards the grid and another the printer's bytes, while wake-ups, bells and the
 * exit status are atomics.
 */
#include "platform/web/web_platform.h"

#include <cerrno>
#include <chrono>
#include <cmath>

#include "platform/web/wake_word.h"

namespace quilby::web {

namespace {

// How long the NO87 text waits to be drawn before the program goes on.
constexpr double early_text_wait_ms = 2000;

// The page's printer holds this much; a printer beyond it is out of paper.
constexpr std::size_t printer_capacity = 4u << 20;

double wait_limit(int milliseconds) {
  return milliseconds < 0 ? INFINITY : static_cast<double>(milliseconds);
}

}  // namespace

bool WebPlatform::show(const ScreenGrid& grid) {
  std::lock_guard lock(frame_mutex_);
  latest_ = grid;
  // A grid not yet taken is simply replaced: after three shows without a take, the page gets the
  // third grid with number 3.
  ++shows_;
  return true;
}

bool WebPlatform::bell() {
  bells_.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

void WebPlatform::set_key_hook(KeyHook* hook) { keys_.set_hook(hook); }

std::optional<Key> WebPlatform::next_key() {
  bool made_room = false;
  // The page passes on the held keys at its next frame.
  return keys_.next_key(made_room);
}

void WebPlatform::wait_for_wake(int milliseconds, Waiting what) {
  // An earlier wake-up is used up here and ends the wait before it starts. Wake-ups are not
  // counted, so several deliveries may end just one wait, and a return does not promise a key.
  if (woken_.exchange(0, std::memory_order_acq_rel) != 0) return;
  waiting_.store(what, std::memory_order_release);
  sleep_while(woken_, 0, wait_limit(milliseconds));
  waiting_.store(Waiting::nothing, std::memory_order_release);
  woken_.store(0, std::memory_order_release);
}

void WebPlatform::wait_for_key(int milliseconds) {
  // Two keys may arrive under one wake-up; once that is used up, the second would lie unread while
  // the wait slept, so the buffer is looked at first.
  if (!keys_.empty()) return;
  wait_for_wake(milliseconds, Waiting::key);
}

void WebPlatform::wait_for_control_event() { wait_for_wake(-1, Waiting::control_event); }

void WebPlatform::wake_program() {
  woken_.store(1, std::memory_order_release);
  wake_sleepers(woken_);
}

void WebPlatform::discard_keys() {
  keys_.discard();
}

Platform::ReadResult WebPlatform::read_input(std::uint8_t*, std::size_t) {
  // Never asked: the input is the keyboard.
  return {};
}

WriteResult WebPlatform::write_output(const std::uint8_t* bytes, std::size_t count) {
  if (taken_.load(std::memory_order_acquire)) return {count, 0, false};
  early_.write(bytes, count);
  // show() locks frame_mutex_ itself, so it must run before the lock below is taken: a std::mutex
  // cannot be locked twice by one thread.
  show(early_.grid());
  // The text is seen before the program draws over it.
  std::uint32_t number = 0;
  {
    std::lock_guard lock(frame_mutex_);
    number = static_cast<std::uint32_t>(shows_);
  }
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const std::uint32_t drawn = drawn_show_.load(std::memory_order_acquire);
    const double waited =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (drawn >= number || waited >= early_text_wait_ms) break;
    sleep_while(drawn_show_, drawn, early_text_wait_ms - waited);
  }
  return {count, 0, false};
}

WriteResult WebPlatform::write_printer(const std::uint8_t* bytes, std::size_t count) {
  std::lock_guard lock(printer_mutex_);
  // Cannot wrap below zero, since no more than the room is ever appended. With 4 bytes of room, a
  // write of 10 stores 4 and returns 4 with ENOSPC.
  const std::size_t room = printer_capacity - printer_.size();
  const std::size_t taken = count < room ? count : room;
  printer_.insert(printer_.end(), bytes, bytes + taken);
  printer_size_.store(printer_.size(), std::memory_order_release);
  return {taken, taken < count ? ENOSPC : 0, false};
}

std::vector<std::uint8_t> WebPlatform::printer_bytes(std::size_t from) const {
  std::lock_guard lock(printer_mutex_);
  if (from >= printer_.size()) return {};
  return {printer_.begin() + static_cast<std::ptrdiff_t>(from), printer_.end()};
}

std::optional<std::string_view> entry_value(const std::vector<std::string>& entries,
                                            std::string_view name_and_equals) {
  for (const std::string& entry : entries) {
    // The name brings its own '=', so "AB=" does not match "ABC=1". The first match wins, and the
    // view returned points into `entries`, which must outlive it.
    if (std::string_view(entry).starts_with(name_and_equals)) {
      return std::string_view(entry).substr(name_and_equals.size());
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> WebPlatform::environment(std::string_view name_and_equals) const {
  return entry_value(environment_, name_and_equals);
}

void WebPlatform::exit_process(int status) {
  exit_status_.store(status, std::memory_order_release);
  std::atomic<std::uint32_t> never{0};
  for (;;) sleep_while(never, 0, INFINITY);
}

void WebPlatform::deliver(const KeyEvent& event) {
  keys_.deliver(event);
  // Also after a swallowed key: the hook may have raised a control event.
  wake_program();
}

void WebPlatform::deliver_held() {
  if (keys_.deliver_held()) wake_program();
}

bool WebPlatform::take_frame(ScreenGrid& grid, std::uint64_t& number) {
  std::lock_guard lock(frame_mutex_);
  if (shows_ == taken_show_) return false;
  grid = latest_;
  number = taken_show_ = shows_;
  return true;
}

void WebPlatform::frame_drawn(std::uint64_t number) {
  drawn_show_.store(static_cast<std::uint32_t>(number), std::memory_order_release);
  wake_sleepers(drawn_show_);
}

std::optional<int> WebPlatform::exit_status() const {
  const int status = exit_status_.load(std::memory_order_acquire);
  // The initial -1 stands for a program that has not ended, so a status is seen here only if it is
  // not negative.
  return status >= 0 ? std::optional<int>(status) : std::nullopt;
}

}  // namespace quilby::web

// The platform in a window of its own: the program runs on its own thread
// and sees the window as the console; the window's event loop, on the main
// thread, draws the frames the program shows and delivers its keys.
//
// Program thread: show, bell, the keyboard buffer, the end of the process.
// Event thread: deliver() puts every key press and release through the key
// hook (it stands for the keyboard interrupt) and the keys passed on into a
// single-producer single-consumer ring; the program's waits sleep on a
// condition variable that each delivery wakes. The printer, the environment,
// the signals and the exit itself are the POSIX platform's.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/key_ring.h"
#include "platform/posix_platform.h"

namespace quilby::window {

class WindowPlatform final : public Platform {
 public:
  // `program_event` is the SDL event type by which the program's thread
  // wakes the event loop.
  explicit WindowPlatform(std::uint32_t program_event);

  // The window is always the console: its standard streams play no part.
  bool input_is_console() const override { return true; }
  bool output_is_console() const override { return true; }
  void show(const ScreenGrid& grid) override;
  void bell() override;
  void set_key_hook(KeyHook* hook) override;
  std::optional<Key> next_key() override { return keys_.pop(); }
  void wait_for_key(int milliseconds) override;
  void discard_keys() override { keys_.clear(); }
  ReadResult read_input(std::uint8_t* buffer, std::size_t capacity) override;
  // Before the console is taken over (the NO87 text), the bytes are drawn
  // in the window as a terminal shows them; afterwards there is no stream.
  WriteResult write_output(const std::uint8_t* bytes, std::size_t count) override;
  WriteResult write_printer(const std::uint8_t* bytes, std::size_t count) override {
    return posix_.write_printer(bytes, count);
  }
  std::optional<std::string_view> environment(std::string_view name_and_equals) const override {
    return posix_.environment(name_and_equals);
  }
  void take_over_console() override { taken_.store(true, std::memory_order_release); }
  // The window stays until the process ends; what the POSIX platform gives
  // back at the end (its printer) it gives back here as well.
  void restore_console() override { posix_.restore_console(); }
  // Hands the end to the event loop, which draws the last frame and ends
  // the process; this thread waits for that.
  [[noreturn]] void exit_process(int status) override;

  // ---- the event thread
  void deliver(const KeyEvent& event);
  // Closing the window ends the program as a hang-up does.
  void window_closed();
  // The grid last shown, if it changed since the last call; with the number
  // of its show.
  bool take_frame(ScreenGrid& grid, std::uint64_t& number);
  void frame_drawn(std::uint64_t number);
  int take_bells() { return bells_.exchange(0, std::memory_order_acq_rel); }
  std::optional<int> exit_status() const;
  // Ends the process with the status the program asked for.
  [[noreturn]] void end(int status) { posix_.exit_process(status); }

  // The kinds of SDL event the program's thread sends (the event's code).
  enum Wake : std::int32_t { wake_frame = 1, wake_bell = 2, wake_exit = 3 };

 private:
  void wake_event_loop(Wake what);
  void wake_program();

  PosixPlatform posix_;
  const std::uint32_t program_event_;

  // The keyboard.
  std::atomic<KeyHook*> hook_{nullptr};
  KeyRing<256> keys_;  // a whole typed line fits
  std::mutex wake_mutex_;
  std::condition_variable wake_;
  // A key event came since the program last woke (under wake_mutex_): like
  // a byte in a pipe, it ends the next wait also when it came before it.
  bool woken_ = false;

  // The screen, from the program's thread to the event thread.
  std::mutex frame_mutex_;
  std::condition_variable frame_shown_;
  ScreenGrid latest_{};
  std::uint64_t shows_ = 0;        // under frame_mutex_
  std::uint64_t taken_show_ = 0;   // under frame_mutex_: the last show the event loop took
  std::uint64_t drawn_show_ = 0;   // under frame_mutex_: the last show it drew
  std::atomic<bool> frame_waiting_{false};
  std::atomic<int> bells_{0};
  std::atomic<int> exit_status_{-1};
  std::atomic<bool> taken_{false};

  // The text written before the take-over, as a terminal shows it.
  ScreenGrid early_{};
  int early_row_ = 1;
  int early_column_ = 1;
};

}  // namespace quilby::window

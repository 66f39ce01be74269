// The platform in a window of its own: the program runs on its own thread
// and sees the window as the console; the window's event loop, on the main
// thread, draws the frames the program shows and delivers its keys.
//
// Program thread: show, bell, the keyboard buffer, the end of the process.
// Event thread: deliver() puts every key press and release through the key
// hook (it stands for the keyboard interrupt) and the keys passed on into a
// single-producer single-consumer ring. While the ring is full the event
// thread holds the keys that follow, unseen by the hook, as a terminal holds
// a paste, until the program makes room; while the program is paused the
// hook sees each key at once all the same, so that the key that resumes is
// never held. The program's waits sleep on the
// wake descriptor of platform/io, which each delivery, each signal the
// program acts on and the closing of the window write to: a wait with no
// limit wakes for nothing else. The printer, the environment, the signals
// and the exit itself are the POSIX devices' (platform/posix).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/early_text.h"
#include "platform/key_intake.h"
#include "platform/posix/posix_devices.h"
#include "platform/posix/posix_thread.h"

namespace quilby::window {

class WindowPlatform final : public Platform {
 public:
  // `program_event` is the SDL event type by which the program's thread
  // wakes the event loop.
  explicit WindowPlatform(std::uint32_t program_event);

  // The window is always the console: its standard streams play no part.
  bool input_is_console() const override { return true; }
  bool output_is_console() const override { return true; }
  // Drawn by the event loop, which never keeps the program waiting.
  bool show(const ScreenGrid& grid) override;
  bool bell() override;
  void set_key_hook(KeyHook* hook) override;
  std::optional<Key> next_key() override;
  void wait_for_key(int milliseconds) override;
  void wait_for_control_event() override;
  void discard_keys() override;
  ReadResult read_input(std::uint8_t* buffer, std::size_t capacity) override;
  // Before the console is taken over (the NO87 text), the bytes are drawn
  // in the window as EarlyText draws them. Afterwards there is no stream.
  WriteResult write_output(const std::uint8_t* bytes, std::size_t count) override;
  WriteResult write_printer(const std::uint8_t* bytes, std::size_t count) override {
    return devices_.write_printer(bytes, count);
  }
  std::optional<std::string_view> environment(std::string_view name_and_equals) const override {
    return devices_.environment(name_and_equals);
  }
  void take_over_console() override { taken_.store(true, std::memory_order_release); }
  // The window stays until the process ends: there is nothing to give back.
  void restore_console() override {}
  void write_error_line(std::string_view text) override {
    PosixDevices::write_error_line("quilby-window", text);
  }
  // Hands the end to the event loop, which draws the last frame and ends
  // the process; this thread waits for that.
  [[noreturn]] void exit_process(int status) override;

  // ---- the event thread
  void deliver(const KeyEvent& event);
  // The held keys, as far as the ring now has room for them; after the
  // program made room (wake_room).
  void deliver_held();
  // Closing the window ends the program as a hang-up does.
  void window_closed();
  // The grid last shown, if it changed since the last call; with the number
  // of its show.
  bool take_frame(ScreenGrid& grid, std::uint64_t& number);
  void frame_drawn(std::uint64_t number);
  // How many shows the program has made.
  std::uint64_t shows();
  // Waits until the program has shown more than `shows` frames, at most
  // `limit`: after a key was delivered, its frame is drawn as soon as the
  // program shows it, without the round trip of a wake-up through the
  // desktop. A program that shows nothing (a swallowed key, a pause) costs
  // the wait once.
  void wait_for_show(std::uint64_t shows, std::chrono::microseconds limit);
  int take_bells() { return bells_.exchange(0, std::memory_order_acq_rel); }
  std::optional<int> exit_status() const;
  // Ends the process with the status the program asked for.
  [[noreturn]] void end(int status) { PosixDevices::exit(status); }

  // The kinds of SDL event the program's thread sends (the event's code).
  enum Wake : std::int32_t { wake_frame = 1, wake_bell = 2, wake_exit = 3, wake_room = 4 };

 private:
  void wake_event_loop(Wake what);
  void wake_program();

  PosixDevices devices_;
  const std::uint32_t program_event_;

  // The keyboard: the hook, the buffer and the keys held for room. The
  // lock order: the keys' lock and frame_mutex_ are never held together,
  // and nothing under either waits for the other thread.
  KeyIntake<Mutex> keys_;

  // The screen, from the program's thread to the event thread.
  Mutex frame_mutex_;
  Condition frame_shown_;
  Condition frame_made_;  // a show since the event loop's look
  ScreenGrid latest_{};
  std::uint64_t shows_ = 0;        // under frame_mutex_
  std::uint64_t taken_show_ = 0;   // under frame_mutex_: the last show the event loop took
  std::uint64_t drawn_show_ = 0;   // under frame_mutex_: the last show it drew
  std::atomic<bool> frame_waiting_{false};
  std::atomic<int> bells_{0};
  std::atomic<int> exit_status_{-1};
  std::atomic<bool> taken_{false};

  // The text written before the take-over, as write_output draws it.
  EarlyText early_;
};

}  // namespace quilby::window

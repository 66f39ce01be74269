// The platform in a web page: the program runs on a thread of its own (a
// web worker) and sees the page as the console; the browser's own thread,
// where the page's script runs, draws the frames the program shows and
// delivers its keys.
//
// Program thread: show, bell, the keyboard buffer, the printer, the end.
// Browser thread: deliver() puts every key press and release through the
// key hook at once (it stands for the keyboard interrupt; the program may
// be computing) and the keys passed on into a single-producer
// single-consumer ring. While the ring is full the keys that follow are
// held, unseen by the hook, until the program makes room; while the
// program is paused the hook sees each key at once all the same, so that
// the key that resumes is never held. The program's
// waits sleep on one wake-up word, which every delivery writes: a wait
// wakes for a key, a control event or its time, and a wake-up that came
// before a wait ends it at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/early_text.h"
#include "platform/key_intake.h"
#include "platform/platform.h"

namespace quilby::web {

// The value of the page's setting NAME= among its entries "NAME=value".
std::optional<std::string_view> entry_value(const std::vector<std::string>& entries,
                                            std::string_view name_and_equals);

class WebPlatform final : public Platform {
 public:
  // ---- the program's thread
  // The page is always the console: it has no standard streams.
  bool input_is_console() const override { return true; }
  bool output_is_console() const override { return true; }
  bool show(const ScreenGrid& grid) override;
  bool bell() override;
  void set_key_hook(KeyHook* hook) override;
  std::optional<Key> next_key() override;
  void wait_for_key(int milliseconds) override;
  void wait_for_control_event() override;
  void discard_keys() override;
  ReadResult read_input(std::uint8_t* buffer, std::size_t capacity) override;
  // Before the console is taken over (the NO87 text), the bytes are drawn
  // on the page as EarlyText draws them, and the program waits (a little)
  // until they are seen. Afterwards there is no stream.
  WriteResult write_output(const std::uint8_t* bytes, std::size_t count) override;
  // The printer is the page's: every byte kept, for the user to save.
  WriteResult write_printer(const std::uint8_t* bytes, std::size_t count) override;
  // The page's settings, made from its address before the program starts.
  void set_environment(std::vector<std::string> entries) { environment_ = std::move(entries); }
  std::optional<std::string_view> environment(std::string_view name_and_equals) const override;
  void take_over_console() override { taken_.store(true, std::memory_order_release); }
  // The page stays as the program left it: nothing to give back.
  void restore_console() override {}
  // Tells the page the status, which it shows; this thread then sleeps for
  // good.
  [[noreturn]] void exit_process(int status) override;

  // ---- the browser's thread
  void deliver(const KeyEvent& event);
  // The held keys, as far as the ring now has room for them.
  void deliver_held();
  // The grid last shown, if it changed since the last call; with the number
  // of its show.
  bool take_frame(ScreenGrid& grid, std::uint64_t& number);
  void frame_drawn(std::uint64_t number);
  int take_bells() { return bells_.exchange(0, std::memory_order_acq_rel); }
  std::optional<int> exit_status() const;
  // What the program's thread waits for now: the page's tests see the
  // pause so (a paused program waits for a control event).
  enum class Waiting : std::uint8_t { nothing, key, control_event };
  Waiting waiting() const { return waiting_.load(std::memory_order_acquire); }
  std::size_t printer_size() const { return printer_size_.load(std::memory_order_acquire); }
  // The printer's bytes from `from` on (all of them by default).
  std::vector<std::uint8_t> printer_bytes(std::size_t from = 0) const;

 private:
  // The wake-up: set by every delivery, taken by the program's waits.
  void wake_program();
  void wait_for_wake(int milliseconds, Waiting what);

  // The keyboard: the hook, the buffer and the keys held for room.
  KeyIntake<std::mutex> keys_;
  std::atomic<std::uint32_t> woken_{0};
  std::atomic<Waiting> waiting_{Waiting::nothing};

  // The screen, from the program's thread to the browser's.
  std::mutex frame_mutex_;
  ScreenGrid latest_{};
  std::uint64_t shows_ = 0;       // under frame_mutex_
  std::uint64_t taken_show_ = 0;  // under frame_mutex_: the last show the page took
  std::atomic<std::uint32_t> drawn_show_{0};  // the last show the page drew
  std::atomic<int> bells_{0};
  std::atomic<int> exit_status_{-1};
  std::atomic<bool> taken_{false};
  EarlyText early_;

  // The printer's paper.
  mutable std::mutex printer_mutex_;
  std::vector<std::uint8_t> printer_;
  std::atomic<std::size_t> printer_size_{0};

  std::vector<std::string> environment_;
};

}  // namespace quilby::web

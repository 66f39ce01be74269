// Job control and resizes of the terminal taken over. SIGTSTP gives the
// terminal back as at the end of the run and stops the process; SIGCONT
// takes it again and repaints; SIGWINCH takes the new size at once and
// repaints, at most once per frame time however many come. The handlers
// only write a byte to the keyboard reader's control pipe; the reader thread
// acts on it here, so that a stop never lands in the middle of a frame.
#pragma once

#include <array>
#include <atomic>
#include <optional>

#include <signal.h>

#include "platform/posix/io.h"
#include "platform/terminal/keyboard_reader.h"
#include "platform/terminal/repaint_pacer.h"

namespace quilby {

// What job control asks of the terminal; each under the terminal's output
// lock, on the reader thread.
class StoppableTerminal {
 public:
  // Gives the terminal back as at the end of the run, for a stop of the
  // process. False when it is given back already.
  virtual bool give_back_for_stop() = 0;
  // Takes the terminal again after a stop, or a stop that never came: raw
  // mode and the program's modes (and the keyboard protocol, after a stop);
  // repaint() follows. False in the background, where the terminal is the
  // shell's: the next SIGCONT, from `fg`, brings the program back.
  virtual bool take_back() = 0;
  // The terminal's size, at once, so that the next frame fits it.
  virtual void take_size() = 0;
  // The size again, and the whole screen repainted unless given back.
  virtual void repaint() = 0;

 protected:
  ~StoppableTerminal() = default;
};

class JobControl final : public ControlEvents {
 public:
  explicit JobControl(StoppableTerminal& terminal) : terminal_(terminal) {}

  // The program's thread, while the reader does not run: the handlers of
  // SIGWINCH, SIGTSTP and SIGCONT, writing to `pipe`, and those before them
  // put back. A stop signal ignored from the start (no job control) stays
  // ignored.
  void install(const io::SelfPipe& pipe);
  void uninstall();

  // The reader thread's.
  void on_control(ReaderControl control) override;
  void controls_taken() override;
  std::optional<Clock::time_point> deadline() const override;
  void on_time(Clock::time_point now) override;
  bool keyboard_given_back() const override { return given_back_.load(); }

 private:
  static constexpr std::array<int, 3> signals = {SIGWINCH, SIGTSTP, SIGCONT};

  void suspend();
  void resume();

  StoppableTerminal& terminal_;
  std::array<struct sigaction, signals.size()> previous_{};

  // The reader thread's; given_back_ is asked on the program's thread too.
  std::atomic<bool> given_back_{false};  // for a stop, and not taken back yet
  bool resized_ = false;     // among the control bytes read at once
  std::optional<Clock::time_point> stop_deadline_;  // asked to stop, not yet continued
  RepaintPacer pacer_;  // resizes repaint at most once per frame time
};

}  // namespace quilby

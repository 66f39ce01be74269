// Job control and resizes of the terminal taken over. SIGTSTP gives the
// terminal back as at the end of the run and stops the process; SIGCONT
// takes it again and repaints; SIGWINCH takes the new size and repaints, at
// most once per frame time however many come. The handlers only raise a
// flag, tell the key hook that the program's thread has platform events to
// serve, and wake it; the program's thread serves them (serve), between its
// statements and in its waits, so that a stop never lands in the middle of a
// frame and nothing of it waits on the keyboard's thread. A flag raised
// again before it is served is one event: a storm of resizes is one resize.
#pragma once

#include <array>
#include <chrono>
#include <optional>

#include <signal.h>

#include "platform/platform.h"
#include "platform/terminal/repaint_pacer.h"

namespace quilby {

// What job control asks of the terminal, on the program's thread.
class StoppableTerminal {
 public:
  // Gives the terminal back as at the end of the run, for a stop of the
  // process.
  virtual void give_back_for_stop() = 0;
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

class JobControl {
 public:
  using Clock = std::chrono::steady_clock;

  explicit JobControl(StoppableTerminal& terminal) : terminal_(terminal) {}

  // The handlers of SIGWINCH, SIGTSTP and SIGCONT, reporting to `hook`, and
  // those before them put back. A stop signal ignored from the start (no
  // job control) stays ignored.
  void install(KeyHook* hook);
  void uninstall();

  // Serves what the handlers raised since the last call, and a repaint
  // owed whose time has come.
  void serve(Clock::time_point now);
  // When serve() has a repaint to make; nothing when none is owed.
  std::optional<Clock::time_point> deadline() const { return pacer_.deadline(); }

 private:
  static constexpr std::array<int, 3> signals = {SIGWINCH, SIGTSTP, SIGCONT};

  void stop();
  void resume();

  StoppableTerminal& terminal_;
  std::array<struct sigaction, signals.size()> previous_{};
  std::array<bool, signals.size()> installed_{};
  bool given_back_ = false;  // for a stop, and not taken back yet
  RepaintPacer pacer_;       // resizes repaint at most once per frame time
};

}  // namespace quilby

#include "platform/terminal/job_control.h"

#include <unistd.h>

#include <atomic>
#include <chrono>

namespace quilby {
namespace {

// How long after asking the process to stop the reader waits for SIGCONT
// before it takes the terminal back anyway: a stop that never came (an
// orphaned process group ignores it) must not leave the program undrawn.
constexpr std::chrono::milliseconds stop_wait{200};

// The control pipe of the terminal taken over, for the signal handlers.
std::atomic<const io::SelfPipe*> signal_pipe{nullptr};

void on_job_signal(int signal_number) {
  ReaderControl control = ReaderControl::resize;
  if (signal_number == SIGTSTP) control = ReaderControl::stop;
  if (signal_number == SIGCONT) control = ReaderControl::resume;
  if (const io::SelfPipe* pipe = signal_pipe.load(std::memory_order_relaxed)) {
    pipe->send(static_cast<char>(control));
  }
}

void install_handler(int signal_number, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = on_job_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a resize must not break into the program's reads
  sigaction(signal_number, &action, previous);
}

}  // namespace

void JobControl::install(const io::SelfPipe& pipe) {
  given_back_ = false;
  resized_ = false;
  stop_deadline_.reset();
  pacer_ = RepaintPacer{};
  signal_pipe.store(&pipe);
  for (std::size_t i = 0; i < signals.size(); ++i) {
    install_handler(signals[i], &previous_[i]);
    // Started without job control: the stop signal stays ignored.
    if (signals[i] == SIGTSTP && previous_[i].sa_handler == SIG_IGN) {
      sigaction(SIGTSTP, &previous_[i], nullptr);
    }
  }
}

void JobControl::uninstall() {
  for (std::size_t i = 0; i < signals.size(); ++i) sigaction(signals[i], &previous_[i], nullptr);
  signal_pipe.store(nullptr);
}

void JobControl::on_control(ReaderControl control) {
  switch (control) {
    case ReaderControl::resize:
      resized_ = true;  // one repaint for all the resizes read at once
      break;
    case ReaderControl::stop:
      if (!given_back_) {
        suspend();
        stop_deadline_ = Clock::now() + stop_wait;
      }
      break;
    case ReaderControl::resume:
      resume();
      if (!given_back_) stop_deadline_.reset();
      break;
    default:
      break;
  }
}

// The size is taken at once, so that the program's next frame fits the
// terminal; the repaint is paced.
void JobControl::controls_taken() {
  if (!resized_) return;
  resized_ = false;
  terminal_.take_size();
  if (pacer_.resized(Clock::now())) terminal_.repaint();
}

std::optional<ControlEvents::Clock::time_point> JobControl::deadline() const {
  return io::earliest(stop_deadline_, pacer_.deadline());
}

void JobControl::on_time(Clock::time_point now) {
  if (pacer_.due(now)) terminal_.repaint();
  if (stop_deadline_ && now >= *stop_deadline_) {
    // The stop did not come, or we were continued before the reader saw it:
    // take the terminal back (when in the foreground).
    stop_deadline_.reset();
    resume();
  }
}

// SIGTSTP: the terminal given back, then the process stopped as the signal
// would have stopped it. SIGCONT brings it back.
void JobControl::suspend() {
  given_back_ = true;
  if (!terminal_.give_back_for_stop()) return;
  // The reader blocks every signal, so the stop lands on the program's
  // thread and stops the whole process there.
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
  ::kill(::getpid(), SIGTSTP);
}

// SIGCONT, or a stop that did not come. In the background the terminal
// stays the shell's. The stop signal is ours again before the repaint, which
// may wait for a terminal slow to take it.
void JobControl::resume() {
  if (!terminal_.take_back()) return;
  if (given_back_) install_handler(SIGTSTP, nullptr);
  given_back_ = false;
  terminal_.repaint();
}

}  // namespace quilby

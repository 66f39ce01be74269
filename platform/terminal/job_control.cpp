#include "platform/terminal/job_control.h"

#include <unistd.h>

#include <atomic>

#include "platform/posix/io.h"

namespace quilby {
namespace {

// What the handlers raised, for the program's thread; lock-free, as a
// signal handler needs.
std::atomic<bool> resized{false};
std::atomic<bool> stop_asked{false};
std::atomic<bool> continued{false};
std::atomic<KeyHook*> job_hook{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<KeyHook*>::is_always_lock_free);

void on_job_signal(int signal_number) {
  std::atomic<bool>& raised = signal_number == SIGTSTP   ? stop_asked
                              : signal_number == SIGCONT ? continued
                                                         : resized;
  raised.store(true, std::memory_order_release);
  if (KeyHook* hook = job_hook.load(std::memory_order_acquire)) hook->on_platform_event();
  io::wake();
}

void install_handler(int signal_number) {
  struct sigaction action {};
  action.sa_handler = on_job_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a resize must not break into the program's reads
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void JobControl::install(KeyHook* hook) {
  given_back_ = false;
  pacer_ = RepaintPacer{};
  for (std::atomic<bool>* raised : {&resized, &stop_asked, &continued}) raised->store(false);
  job_hook.store(hook);
  for (std::size_t i = 0; i < signals.size(); ++i) {
    installed_[i] = sigaction(signals[i], nullptr, &previous_[i]) == 0 &&
                    // Started without job control: the stop signal stays ignored.
                    !(signals[i] == SIGTSTP && previous_[i].sa_handler == SIG_IGN);
    if (installed_[i]) install_handler(signals[i]);
  }
}

void JobControl::uninstall() {
  for (std::size_t i = 0; i < signals.size(); ++i) {
    if (installed_[i]) sigaction(signals[i], &previous_[i], nullptr);
    installed_[i] = false;
  }
  job_hook.store(nullptr);
}

// The size is taken at once, so that the program's next frame fits the
// terminal; the repaint is paced.
void JobControl::serve(Clock::time_point now) {
  if (stop_asked.exchange(false, std::memory_order_acq_rel)) stop();
  if (continued.exchange(false, std::memory_order_acq_rel)) resume();
  if (resized.exchange(false, std::memory_order_acq_rel)) {
    terminal_.take_size();
    if (pacer_.resized(now)) terminal_.repaint();
  } else if (pacer_.due(now)) {
    terminal_.repaint();
  }
}

// SIGTSTP: the terminal given back, then the process stopped as the signal
// would have stopped it, here on the program's thread (the keyboard's
// thread blocks every signal). kill() comes back once the process goes on,
// or at once when the stop never came (an orphaned process group ignores
// it): either way the terminal is taken back, when in the foreground.
void JobControl::stop() {
  if (!given_back_) {
    given_back_ = true;
    terminal_.give_back_for_stop();
  }
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
  ::kill(::getpid(), SIGTSTP);
  install_handler(SIGTSTP);
  continued.store(false, std::memory_order_release);  // the return is served here
  resume();
}

// SIGCONT, or the return from a stop. In the background the terminal stays
// the shell's, and nothing is drawn.
void JobControl::resume() {
  if (!terminal_.take_back()) return;
  given_back_ = false;
  terminal_.repaint();
}

}  // namespace quilby

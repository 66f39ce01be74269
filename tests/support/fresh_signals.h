// The signals of a program that a test starts, as a fresh process has them:
// every disposition the default and none blocked, whatever the test itself
// inherited (an interrupt ignored under nohup or in a script's background
// job). Called in the child, between fork and exec.
#pragma once

#include <signal.h>

namespace quilby::testing {

inline void fresh_signals() {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    ::signal(signal_number, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace quilby::testing

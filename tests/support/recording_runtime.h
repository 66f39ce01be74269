// A stand-in for the run-time in the unit tests and the line-editor fuzzer:
// counts the break checks, records how the program would have ended and
// unwinds with an exception instead of ending the process.
#pragma once

#include "console/host.h"

namespace quilby::testing {

struct ProgramEnded {
  enum Kind { break_stop, fatal_error } kind;
  int number = 0;
  CodeLocation where;
};

class RecordingRuntime final : public RuntimeServices {
 public:
  int break_checks = 0;
  bool break_requested = false;  // the next break_check takes the break path

  void break_check() override {
    ++break_checks;
    if (break_requested) break_stop();
  }
  [[noreturn]] void break_stop() override { throw ProgramEnded{ProgramEnded::break_stop, 0, {}}; }
  [[noreturn]] void fatal_error(int number, CodeLocation where) override {
    throw ProgramEnded{ProgramEnded::fatal_error, number, where};
  }
};

}  // namespace quilby::testing

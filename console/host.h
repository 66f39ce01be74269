// What the console side needs from the run-time that owns it: the break
// check of the key wait, the break path, and fatal errors. The run-time
// implements it; unit tests put a recording stand-in in its place.
#pragma once

#include "console/bit_cast.h"
#include <cstdint>
#include <type_traits>

namespace quilby {

// The program's call during which an operation runs: a code segment and an
// offset that stand for the call, and the statement that makes it (which
// gives the program line of an error report).
struct CodeLocation {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  int statement = 0;
  // The three fields fill the eight bytes without a gap: compared as one
  // word.
  friend constexpr bool operator==(CodeLocation a, CodeLocation b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  }
};
static_assert(sizeof(CodeLocation) == sizeof(std::uint64_t) &&
              std::has_unique_object_representations_v<CodeLocation>);

class RuntimeServices {
 public:
  // Serves the control events; ends the program when a break is pending.
  virtual void break_check() = 0;
  // A signal or a key event broke into a write or a read that waited for
  // its device: serves what came. True when the program goes on and the
  // operation is to be tried again; false when the program is ending on a
  // signal and what the device did not take is dropped.
  virtual bool wait_interrupted() {
    break_check();
    return true;
  }
  [[noreturn]] virtual void break_stop() = 0;
  [[noreturn]] virtual void fatal_error(int number, CodeLocation where) = 0;

 protected:
  ~RuntimeServices() = default;
};

}  // namespace quilby

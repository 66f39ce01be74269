// The run-time around the program: the statement hook and its control
// events, the break path, fatal errors with their one-line report, and the
// end of the process.
#pragma once

#include <cstdint>
#include <optional>

#include "console/console.h"
#include "console/host.h"
#include "platform/byte_string.h"
#include "program/module.h"
#include "runtime/control.h"

namespace quilby {

// The program line of a call: the last line-table entry that begins at the
// call's statement or before it; of two that begin at the same statement
// the larger line number counts.
std::optional<std::uint16_t> line_of(const ModuleDescriptor& module, int statement);

// The text of the report line of `end_message` for the call at `where`,
// without its line ends: the error text, the line or its absence, the
// module and the address.
ByteString report_text(const ModuleDescriptor& module, std::uint16_t end_message, CodeLocation where);

// The exit status for the reason the program ends. A device failure lost
// output, so it does not end with the status of a normal end.
int exit_status_for(std::uint16_t end_message);

class Runtime final : public RuntimeServices {
 public:
  Runtime(Platform& platform, Console& console, Control& control, const ModuleDescriptor& module);

  // Called before every statement of the program. Its common case is one
  // atomic load that finds no event.
  [[gnu::always_inline]] void statement_hook() { poll_events(); }

  void break_check() override { poll_events(); }
  bool wait_interrupted() override;
  [[noreturn]] void break_stop() override;
  [[noreturn]] void fatal_error(int number, CodeLocation where) override;
  [[noreturn]] void terminate_program();

  std::uint16_t end_message() const { return end_message_; }

 private:
  // The break check, in line in the statement hook: one relaxed load when
  // nothing was raised (Control::take_pending). The program is never paused
  // here: serve_events holds it until it resumes, so the flag is all the
  // common case looks at.
  [[gnu::always_inline]] void poll_events() {
    if (control_.take_pending() && serve_events(true)) break_stop();
  }
  // The rest of a poll after an event was found, and the spin while paused.
  // Returns true when the event served was the break.
  bool serve_events(bool found);
  void write_report(CodeLocation where);
  void closing_prompt();
  [[noreturn]] void end_on_signal(int signal_number);

  Platform& platform_;
  Console& console_;
  Control& control_;
  const ModuleDescriptor& module_;
  bool paused_ = false;         // the paused state, which control_ tells the key hook
  std::uint16_t end_message_ = 0;
  CodeLocation report_where_;  // the call that the report names
  bool ending_ = false;
  bool ending_on_signal_ = false;  // the last flush takes only what the devices take at once
};

}  // namespace quilby

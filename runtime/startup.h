// Start-up: from the process entry to the first statement of the program.
#pragma once

#include <string_view>

#include "console/key_table.h"
#include "platform/byte_string.h"
#include "platform/platform.h"

namespace quilby {

// What the command line chose for the run.
struct StartOptions {
  InputLineEnds input_line_ends = InputLineEnds::carriage_return;
};

// Looks at NO87, decides whether the standard streams are the console, sets
// the floating-point settings, puts the hooks in place, takes the console
// over and runs the program. Never returns: the process ends through the
// run-time.
[[noreturn]] void start(Platform& platform, StartOptions options = {});

// The text that a NO87 entry asks to be shown at start: its value from the
// first non-blank character on; empty when there is nothing to show.
std::string_view no87_text(std::string_view value);

// The NO87 text as the terminal shows it: every byte as its code page 437
// glyph in UTF-8, control bytes included.
ByteString no87_on_terminal(std::string_view text);

}  // namespace quilby

// The command line: what the arguments ask for, read by a pure function,
// and the texts that answer --help, --version and a wrong argument.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quilby {

struct CommandLine {
  enum class Action { run, help, version, wrong_argument };
  Action action = Action::run;
  bool line_feed_ends_entries = false;  // --lf
  std::string_view wrong_argument;      // the first argument not understood
};

// The arguments after the program's name, read in order: --help or
// --version answers at once, and so does the first argument not
// understood; --lf may come any number of times.
CommandLine parse_command_line(std::span<const char* const> arguments);

// The usage, for standard output: what the program does, its options and
// where its manual is.
std::string_view help_text();

// "quilby X.Y.Z" and a line end.
std::string version_text();

// The one line for standard error about an argument not understood.
std::string wrong_argument_text(std::string_view argument);

}  // namespace quilby

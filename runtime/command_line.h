// The command line: what the arguments ask for, read by a pure function,
// and the texts that answer --help, --version and a wrong argument.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/byte_string.h"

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
ByteString version_text();

// The one line for standard error about an argument not understood.
ByteString wrong_argument_text(std::string_view argument);

// The same two lines for a program of the given name.
ByteString version_line(std::string_view program);
ByteString wrong_argument_line(std::string_view program, std::string_view argument);

// What a program answers to --help, --version and a wrong argument.
struct CommandLineAnswers {
  std::string_view help;
  ByteString (*version)();
  ByteString (*wrong_argument)(std::string_view argument);
};

// Answers what the command line asks for other than a run: the usage or the
// version on standard output, or the wrong argument's line on standard
// error. Gives the exit status (0, 1 when the answer could not be written,
// 2 for a wrong argument), or nothing when the program is to run.
std::optional<int> answer_command_line(const CommandLine& command,
                                       const CommandLineAnswers& answers);

}  // namespace quilby

// The command line: what the arguments ask for, read with the C library's
// getopt_long as GNU and POSIX programs read theirs, and the answers to
// --help, --version and a wrong argument. Nothing here allocates.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

namespace quilby {

struct CommandLine {
  enum class Action { run, help, version, wrong_argument };
  // What the argument not understood is.
  enum class Wrong {
    option,    // a word that no long option fits: --bogus, --LF, --lf=1
    letter,    // the letter, not an option, of a short option or group: x of -x
    operand,   // an argument where the program takes none: times.txt, -, or any after --
  };
  Action action = Action::run;
  bool line_feed_ends_entries = false;  // --lf
  std::string_view wrong_argument;      // the first argument not understood, or its letter
  Wrong wrong = Wrong::option;
};

// The arguments as main has them, the program's name first. They are read
// in order: --help (-h) or --version (-V) answers at once, and so does the
// first argument not understood; --lf may come any number of times. A long
// option may be shortened to any start that names one option alone (--he),
// short options may be grouped (-hV: the first answers), and -- ends the
// options, so that any argument after it is one the program does not take.
CommandLine parse_command_line(std::span<const char* const> argv);

// What a program answers to --help, --version and a wrong argument.
struct CommandLineAnswers {
  std::string_view program;  // the name that the version and the messages give
  // The usage, for standard output: what the program does, its options,
  // where its manual is and where to report faults.
  std::string_view help;
  // The lines of --version after the name and version: the copyright, the
  // licence and its warranty.
  std::string_view licence;
  // The program's own reason for refusing an argument, or nothing for the
  // usual "unknown option" and "unexpected argument".
  std::string_view (*refusal)(const CommandLine& command) = nullptr;
};

// quilby's texts.
const CommandLineAnswers& quilby_answers();

// "NAME X.Y.Z" and a line end, then the licence lines.
bool write_version(std::FILE* stream, const CommandLineAnswers& answers);

// The one line about the argument not understood, which names --help; its
// control bytes (and other bytes that are no character) and backslashes are
// written escaped (\x1B, \\), so that no argument can send a terminal an
// escape sequence.
bool write_wrong_argument(std::FILE* stream, const CommandLine& command,
                          const CommandLineAnswers& answers);

// Answers what the command line asks for other than a run: the usage or the
// version on standard output, or the wrong argument's line on standard
// error. Gives the exit status (0, 1 when the answer could not be written,
// 2 for a wrong argument), or nothing when the program is to run.
std::optional<int> answer_command_line(const CommandLine& command,
                                       const CommandLineAnswers& answers);

}  // namespace quilby

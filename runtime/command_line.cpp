/*
 * Turns the arguments into a CommandLine value, and separately builds and writes the texts that
 * answer them. Parsing writes nothing: its result can go to answer_command_line, which takes the
 * texts from the caller's CommandLineAnswers and gives an exit status, or nothing for a run. The
 * line builders take a program name, and version_text and wrong_argument_text pass them "quilby".
 */
#include "runtime/command_line.h"

#include <cstdio>

namespace quilby {

// The scan ends at the first argument that settles the action, so "--lf --help --bad" gives help
// with line_feed_ends_entries already set. An empty span gives a run.
CommandLine parse_command_line(std::span<const char* const> arguments) {
  CommandLine command;
  for (const char* const argument : arguments) {
    const std::string_view text = argument;
    if (text == "-h" || text == "--help") {
      command.action = CommandLine::Action::help;
      return command;
    }
    if (text == "-V" || text == "--version") {
      command.action = CommandLine::Action::version;
      return command;
    }
    if (text == "--lf") {
      command.line_feed_ends_entries = true;
      continue;
    }
    command.action = CommandLine::Action::wrong_argument;
    // This view points at the argument's own characters, which must outlive the command.
    command.wrong_argument = text;
    return command;
  }
  return command;
}

std::string_view help_text() {
  return "Usage: quilby [--lf]\n"
         "       quilby --help | --version\n"
         "\n"
         "Converts a time typed in decimal hours, such as 2.75, into whole hours,\n"
         "whole minutes and seconds, on an 80x25 text screen in the terminal, with a\n"
         "line editor and control keys. With standard input and output redirected it\n"
         "reads the typed bytes from the input, where a carriage return ends each\n"
         "entry, and writes a byte stream with CR LF line ends.\n"
         "\n"
         "Options:\n"
         "      --lf       a line feed also ends an entry of a redirected input (a CR LF\n"
         "                 pair ends one), for Unix text files: quilby --lf < times.txt\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version and exit\n"
         "\n"
         "The manual page tells everything: man quilby\n";
}

ByteString version_line(std::string_view program) {
  return ByteString(program) + " " + QUILBY_VERSION + "\n";
}

ByteString wrong_argument_line(std::string_view program, std::string_view argument) {
  // A lone "-" and an empty argument count as unexpected arguments, "-x" as an unknown option. The
  // size test also keeps argument[0] from reading an empty view.
  const bool option = argument.size() > 1 && argument[0] == '-';
  return ByteString(program) + ": " + (option ? "unknown option '" : "unexpected argument '") +
         ByteString(argument) + "'; see " + ByteString(program) + " --help\n";
}

ByteString version_text() { return version_line("quilby"); }

ByteString wrong_argument_text(std::string_view argument) {
  return wrong_argument_line("quilby", argument);
}

namespace {

// Writes the whole text; false when it could not be written.
bool write_text(std::FILE* stream, std::string_view text) {
  // The precision bounds the read, since a view need not end in a null byte. Buffered output may
  // fail only at the flush, so both results count.
  return std::fprintf(stream, "%.*s", static_cast<int>(text.size()), text.data()) >= 0 &&
         std::fflush(stream) == 0;
}

}  // namespace

std::optional<int> answer_command_line(const CommandLine& command,
                                       const CommandLineAnswers& answers) {
  switch (command.action) {
    case CommandLine::Action::help:
      return write_text(stdout, answers.help) ? 0 : 1;
    case CommandLine::Action::version:
      return write_text(stdout, answers.version()) ? 0 : 1;
    case CommandLine::Action::wrong_argument:
      // The result is dropped: the status is 2 whether or not the line was written.
      write_text(stderr, answers.wrong_argument(command.wrong_argument));
      return 2;
    case CommandLine::Action::run:
      break;
  }
  return std::nullopt;
}

}  // namespace quilby

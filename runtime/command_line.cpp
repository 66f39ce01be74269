#include "runtime/command_line.h"

namespace quilby {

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

std::string version_text() { return std::string("quilby ") + QUILBY_VERSION + "\n"; }

std::string wrong_argument_text(std::string_view argument) {
  const bool option = argument.size() > 1 && argument[0] == '-';
  return std::string("quilby: ") + (option ? "unknown option '" : "unexpected argument '") +
         std::string(argument) + "'; see quilby --help\n";
}

}  // namespace quilby

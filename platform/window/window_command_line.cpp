/*
 * Narrows the shared command-line parser to what the window accepts and words its replies: a run
 * that asks for --lf becomes a wrong argument, which the error text then explains.
 */
#include "platform/window/window_command_line.h"

namespace quilby::window {

namespace {

// Shared by the refusal and its message: were the two spellings to differ, a refused --lf would
// get the general wording.
constexpr std::string_view line_feed_option = "--lf";

}  // namespace

CommandLine parse_window_command_line(std::span<const char* const> arguments) {
  CommandLine command = parse_command_line(arguments);
  // Only a run is refused; any other action the shared parser settled on stands, even with the
  // line-feed flag set.
  if (command.action == CommandLine::Action::run && command.line_feed_ends_entries) {
    command.action = CommandLine::Action::wrong_argument;
    command.wrong_argument = line_feed_option;
  }
  return command;
}

std::string_view window_help_text() {
  return "Usage: quilby-window\n"
         "       quilby-window --help | --version\n"
         "\n"
         "Converts a time typed in decimal hours, such as 2.75, into whole hours,\n"
         "whole minutes and seconds, on an 80x25 text screen in a window of its own,\n"
         "with a line editor and every control key: Ctrl+Pause or Ctrl+ScrollLock\n"
         "breaks, Pause or Ctrl+NumLock pauses, Ctrl+PrintScreen echoes to the\n"
         "printer. Standard input and output play no part; for batch use and for\n"
         "terminals there is quilby.\n"
         "\n"
         "Options:\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version and exit\n"
         "\n"
         "The manual page tells everything: man quilby-window\n";
}

ByteString window_version_text() { return version_line("quilby-window"); }

ByteString window_wrong_argument_text(std::string_view argument) {
  // Compares the whole text: "--lf" gets the explanation, while "--lfx" falls through to the
  // shared line.
  if (argument == line_feed_option) {
    return "quilby-window: --lf is for a redirected input, which the window never reads;"
           " see quilby-window --help\n";
  }
  return wrong_argument_line("quilby-window", argument);
}

}  // namespace quilby::window

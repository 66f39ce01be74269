/*
 * Puts a thin layer over the shared command-line parser for the windowed program. The parsing step
 * rewrites an accepted line-feed option as a wrong argument, and the answers table carries the
 * texts together with a function that explains that refusal. Parsing has to come first, since the
 * explanation depends on the fields that the rewrite leaves in the command.
 */
#include "runtime/window_command_line.h"

namespace quilby::window {

namespace {

// Written by the parsing step and compared in refusal, so both must keep using this one spelling.
constexpr std::string_view line_feed_option = "--lf";

constexpr std::string_view window_help =
    "Usage: quilby-window\n"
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
    "The manual page tells everything: man quilby-window\n"
    "Report faults to <maintainers@quilby.example>.\n";

// The glyphs keep GNU Unifont's licence (platform/window/glyphs.cpp).
constexpr std::string_view window_licence =
    "Copyright (c) 2026 the quilby authors\n"
    "Released under the MIT licence: you may use, copy, change and pass it on.\n"
    "Its glyphs are GNU Unifont's, copyright 1998-2022 Roman Czyborra, Paul Hardy\n"
    "et al., under the SIL Open Font License 1.1 or the GNU GPL version 2 or later\n"
    "with the GNU font embedding exception.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// The window's reason for refusing --lf: the one option of quilby's that it
// knows and does not take. The same word after -- is an operand, refused as
// any other.
std::string_view refusal(const CommandLine& command) {
  if (command.wrong == CommandLine::Wrong::option && command.wrong_argument == line_feed_option) {
    return "--lf is for a redirected input, which the window never reads";
  }
  // Empty for every other command: the window has no reason of its own to give.
  return {};
}

}  // namespace

CommandLine parse_window_command_line(std::span<const char* const> argv) {
  CommandLine command = parse_command_line(argv);
  // Only a command that would run is changed: --lf --help still gets its help, and --lf --bogus
  // stays a complaint about --bogus.
  if (command.line_feed_ends_entries && command.action == CommandLine::Action::run) {
    command.action = CommandLine::Action::wrong_argument;
    command.wrong = CommandLine::Wrong::option;
    // The full spelling is stored even when --l was typed; otherwise refusal would not match it.
    command.wrong_argument = line_feed_option;
  }
  return command;
}

const CommandLineAnswers& window_answers() {
  // Static, so the returned reference stays valid after the call.
  static constexpr CommandLineAnswers answers = {
      .program = "quilby-window", .help = window_help, .licence = window_licence, .refusal = refusal};
  return answers;
}

}  // namespace quilby::window

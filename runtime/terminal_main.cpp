// quilby: converts a time typed in decimal hours into whole hours, minutes
// and seconds. The command line is read before anything else: --help,
// --version and a wrong argument are answered without touching the
// terminal.
#include <span>

#include "platform/terminal/terminal_platform.h"
#include "runtime/command_line.h"
#include "runtime/startup.h"

int main(int argc, char** argv) {
  const std::span<const char* const> arguments(
      argv + (argc > 0 ? 1 : 0), static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  const quilby::CommandLine command = quilby::parse_command_line(arguments);
  if (const auto status = quilby::answer_command_line(
          command, {quilby::help_text(), quilby::version_text, quilby::wrong_argument_text})) {
    return *status;
  }
  // The platform lives in this frame, which start never returns to.
  quilby::TerminalPlatform platform;
  quilby::start(platform, {.input_line_ends = command.line_feed_ends_entries
                                                  ? quilby::InputLineEnds::carriage_return_or_line_feed
                                                  : quilby::InputLineEnds::carriage_return});
}

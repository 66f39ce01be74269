// quilby: converts a time typed in decimal hours into whole hours, minutes
// and seconds. The command line is read before anything else: --help,
// --version and a wrong argument are answered without touching the
// terminal.
#include <span>

#include "platform/terminal/terminal_platform.h"
#include "runtime/command_line.h"
#include "runtime/startup.h"

int main(int argc, char** argv) {
  const quilby::CommandLine command =
      quilby::parse_command_line({argv, static_cast<std::size_t>(argc > 0 ? argc : 0)});
  if (const auto status = quilby::answer_command_line(command, quilby::quilby_answers())) {
    return *status;
  }
  // The platform lives in this frame, which start never returns to.
  quilby::TerminalPlatform platform;
  quilby::start(platform, {.input_line_ends = command.line_feed_ends_entries
                                                  ? quilby::InputLineEnds::carriage_return_or_line_feed
                                                  : quilby::InputLineEnds::carriage_return});
}

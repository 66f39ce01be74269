// quilby: converts a time typed in decimal hours into whole hours, minutes
// and seconds. The command line is read before anything else: --help,
// --version and a wrong argument are answered without touching the
// terminal.
#include <cstdio>
#include <span>
#include <string_view>

#include "platform/posix_platform.h"
#include "runtime/command_line.h"
#include "runtime/startup.h"

namespace {

// Writes the whole text; false when it could not be written.
bool write_text(std::FILE* stream, std::string_view text) {
  return std::fprintf(stream, "%.*s", static_cast<int>(text.size()), text.data()) >= 0 &&
         std::fflush(stream) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<const char* const> arguments(
      argv + (argc > 0 ? 1 : 0), static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  const quilby::CommandLine command = quilby::parse_command_line(arguments);
  using Action = quilby::CommandLine::Action;
  switch (command.action) {
    case Action::help:
      return write_text(stdout, quilby::help_text()) ? 0 : 1;
    case Action::version:
      return write_text(stdout, quilby::version_text()) ? 0 : 1;
    case Action::wrong_argument:
      write_text(stderr, quilby::wrong_argument_text(command.wrong_argument));
      return 2;
    case Action::run:
      break;
  }
  static quilby::PosixPlatform platform;
  quilby::start(platform, {.input_line_ends = command.line_feed_ends_entries
                                                  ? quilby::InputLineEnds::carriage_return_or_line_feed
                                                  : quilby::InputLineEnds::carriage_return});
}

// The command line of quilby-window: the options of quilby's, less --lf,
// which speaks of a redirected input that the window never reads, so it
// is refused rather than taken and ignored.
#pragma once

#include <span>
#include <string_view>

#include "platform/byte_string.h"
#include "runtime/command_line.h"

namespace quilby::window {

// As parse_command_line; --lf is a wrong argument.
CommandLine parse_window_command_line(std::span<const char* const> arguments);

std::string_view window_help_text();
// "quilby-window X.Y.Z" and a line end.
ByteString window_version_text();
// The one line for standard error about an argument not understood.
ByteString window_wrong_argument_text(std::string_view argument);

}  // namespace quilby::window

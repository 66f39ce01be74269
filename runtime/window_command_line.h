// The command line of quilby-window: the options of quilby's, less --lf,
// which speaks of a redirected input that the window never reads, so it
// is refused rather than taken and ignored.
#pragma once

#include <span>

#include "runtime/command_line.h"

namespace quilby::window {

// As parse_command_line; --lf (also shortened, --l) is a wrong argument,
// unless --help or --version answers first.
CommandLine parse_window_command_line(std::span<const char* const> argv);

// quilby-window's texts: its usage, its version with the licences of the
// program and of its glyphs, and its reason for refusing --lf.
const CommandLineAnswers& window_answers();

}  // namespace quilby::window

#include "runtime/window_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/written.h"

namespace quilby::window {
namespace {

using Action = CommandLine::Action;
using testing::written;

// quilby's options, with --lf refused wherever it stands unless --help or
// --version answers first: the window reads no redirected input for it to
// change. Each case gives the line for standard error, if any.
TEST(WindowCommandLine, QuilbysOptionsWithoutLineFeeds) {
  struct Case {
    std::vector<const char*> arguments;
    Action action;
    std::string refusal;
  };
  const std::string lf_refused =
      "quilby-window: --lf is for a redirected input, which the window never reads;"
      " see quilby-window --help\n";
  const Case cases[] = {
      {{}, Action::run, ""},
      {{"--"}, Action::run, ""},
      {{"-h"}, Action::help, ""},
      {{"--he"}, Action::help, ""},
      {{"--help", "--lf"}, Action::help, ""},
      {{"-V"}, Action::version, ""},
      {{"--version"}, Action::version, ""},
      {{"-Vh"}, Action::version, ""},
      {{"--lf"}, Action::wrong_argument, lf_refused},
      {{"--l"}, Action::wrong_argument, lf_refused},
      {{"--lf", "--lf"}, Action::wrong_argument, lf_refused},
      {{"--lf", "--"}, Action::wrong_argument, lf_refused},
      {{"--lf", "-V"}, Action::version, ""},
      {{"--lf", "-x"}, Action::wrong_argument,
       "quilby-window: unknown option '-x'; see quilby-window --help\n"},
      {{"--", "--lf"}, Action::wrong_argument,
       "quilby-window: unexpected argument '--lf'; see quilby-window --help\n"},
      {{"--lf="}, Action::wrong_argument,
       "quilby-window: unknown option '--lf='; see quilby-window --help\n"},
      {{"times.txt"}, Action::wrong_argument,
       "quilby-window: unexpected argument 'times.txt'; see quilby-window --help\n"},
      {{"\x1b[2J"}, Action::wrong_argument,
       "quilby-window: unexpected argument '\\x1B[2J'; see quilby-window --help\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    std::vector<const char*> argv{"quilby-window"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const CommandLine command = parse_window_command_line(argv);
    EXPECT_EQ(command.action, c.action);
    if (command.action == Action::wrong_argument) {
      EXPECT_EQ(written([&](std::FILE* s) { write_wrong_argument(s, command, window_answers()); }),
                c.refusal);
    }
  }
}

TEST(WindowCommandLine, TextsNameTheWindowProgram) {
  const std::string version = written([](std::FILE* s) { write_version(s, window_answers()); });
  EXPECT_TRUE(version.starts_with(std::string("quilby-window ") + QUILBY_VERSION + "\n")) << version;
  for (const char* needed : {"MIT licence", "GNU Unifont", "SIL Open Font License 1.1",
                             "GNU GPL version 2 or later\nwith the GNU font embedding exception",
                             "NO WARRANTY"}) {
    EXPECT_NE(version.find(needed), std::string::npos) << needed;
  }
  const std::string_view help = window_answers().help;
  EXPECT_TRUE(help.starts_with("Usage: quilby-window\n"));
  EXPECT_EQ(help.find("--lf"), std::string_view::npos);
  EXPECT_TRUE(help.ends_with("\nReport faults to <maintainers@quilby.example>.\n"));
}

}  // namespace
}  // namespace quilby::window

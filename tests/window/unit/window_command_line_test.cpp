/*
 * Checks the window program's command line in two halves: a table of argument lists run through
 * the parser, comparing the chosen action and the argument blamed, then the version, help and
 * error texts a user reads.
 */
#include "platform/window/window_command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace quilby::window {
namespace {

using Action = CommandLine::Action;

// quilby's options, with --lf refused wherever it stands: the window reads
// no redirected input for it to change.
TEST(WindowCommandLine, QuilbysOptionsWithoutLineFeeds) {
  struct Case {
    std::vector<const char*> arguments;
    Action action;
    // The argument the parser must blame; empty in the rows that end in run, help or version, so a
    // leftover value fails too.
    std::string_view wrong;
  };
  // A refused --lf does not end the parse: with "--lf -V" the version still wins, and with "--lf
  // -x" the blame falls on -x.
  const Case cases[] = {
      {{}, Action::run, ""},
      {{"-h"}, Action::help, ""},
      {{"--help", "--lf"}, Action::help, ""},
      {{"-V"}, Action::version, ""},
      {{"--version"}, Action::version, ""},
      {{"--lf"}, Action::wrong_argument, "--lf"},
      {{"--lf", "--lf"}, Action::wrong_argument, "--lf"},
      {{"--lf", "-V"}, Action::version, ""},
      {{"--lf", "-x"}, Action::wrong_argument, "-x"},
      {{"times.txt"}, Action::wrong_argument, "times.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const CommandLine command = parse_window_command_line(c.arguments);
    EXPECT_EQ(command.action, c.action);
    EXPECT_EQ(command.wrong_argument, c.wrong);
  }
}

TEST(WindowCommandLine, TextsNameTheWindowProgram) {
  EXPECT_EQ(std::string(window_version_text()), std::string("quilby-window ") + QUILBY_VERSION + "\n");
  EXPECT_TRUE(window_help_text().starts_with("Usage: quilby-window\n"));
  EXPECT_EQ(window_help_text().find("--lf"), std::string_view::npos);
  // The leading dash picks the wording: "-x" is an unknown option, "a" an unexpected argument.
  EXPECT_EQ(window_wrong_argument_text("-x"),
            "quilby-window: unknown option '-x'; see quilby-window --help\n");
  EXPECT_EQ(window_wrong_argument_text("a"),
            "quilby-window: unexpected argument 'a'; see quilby-window --help\n");
  // Only a fragment is compared, so the rest of this message can be reworded freely.
  EXPECT_NE(window_wrong_argument_text("--lf").find("redirected input"), std::string::npos);
}

}  // namespace
}  // namespace quilby::window

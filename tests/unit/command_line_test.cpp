/*
 * Checks the parsing of arguments against a table, then the wording and layout of the texts shown
 * to the user. The table fixes that arguments are taken from left to right and that the first one
 * asking for help or version, or not recognised, settles the action. Matching is exact: case
 * counts, and short options do not combine.
 */
#include "runtime/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quilby {
namespace {

using Action = CommandLine::Action;

TEST(CommandLine, ArgumentsInOrder) {
  struct Case {
    std::vector<const char*> arguments;
    Action action;
    bool line_feed;
    std::string wrong;
  };
  // An --lf before the deciding argument stays recorded, even when the action is help or
  // wrong_argument.
  const Case cases[] = {
      {{}, Action::run, false, ""},
      {{"--lf"}, Action::run, true, ""},
      {{"--lf", "--lf"}, Action::run, true, ""},
      {{"-h"}, Action::help, false, ""},
      {{"--help"}, Action::help, false, ""},
      {{"-V"}, Action::version, false, ""},
      {{"--version"}, Action::version, false, ""},
      {{"--lf", "--help"}, Action::help, true, ""},
      {{"--help", "--bogus"}, Action::help, false, ""},
      {{"--version", "--help"}, Action::version, false, ""},
      {{"--bogus", "--help"}, Action::wrong_argument, false, "--bogus"},
      {{"--lf", "times.txt"}, Action::wrong_argument, true, "times.txt"},
      {{"-v"}, Action::wrong_argument, false, "-v"},
      {{"-hV"}, Action::wrong_argument, false, "-hV"},
      {{"--LF"}, Action::wrong_argument, false, "--LF"},
      {{"--lf="}, Action::wrong_argument, false, "--lf="},
      {{"--"}, Action::wrong_argument, false, "--"},
      {{""}, Action::wrong_argument, false, ""},
  };
  for (const Case& c : cases) {
    // The brackets tell an empty argument, traced as [], from no arguments at all, traced as
    // nothing.
    std::string joined;
    for (const char* a : c.arguments) joined += std::string("[") + a + "]";
    SCOPED_TRACE(joined);
    const CommandLine command = parse_command_line(c.arguments);
    EXPECT_EQ(command.action, c.action);
    EXPECT_EQ(command.line_feed_ends_entries, c.line_feed);
    EXPECT_EQ(command.wrong_argument, c.wrong);
  }
}

// The texts fit an 80-column terminal and name what they must.
TEST(CommandLine, Texts) {
  const std::string help(help_text());
  for (const char* needed : {"Usage: quilby", "--lf", "-h, --help", "-V, --version", "man quilby"}) {
    EXPECT_NE(help.find(needed), std::string::npos) << needed;
  }
  std::size_t start = 0;
  // Each round measures one line without its line end, and start moves to the byte after it.
  for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
  }
  // Text after the last line end would escape the width check above; start equals the size only
  // when there is none.
  EXPECT_EQ(start, help.size()) << "the last line has no line end";
  // The two messages differ by the argument's form: one with leading dashes is called an option, a
  // bare word an argument.
  EXPECT_EQ(wrong_argument_text("--bogus"), "quilby: unknown option '--bogus'; see quilby --help\n");
  EXPECT_EQ(wrong_argument_text("times.txt"),
            "quilby: unexpected argument 'times.txt'; see quilby --help\n");
}

}  // namespace
}  // namespace quilby

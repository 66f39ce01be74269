/*
 * Checks how an argument list is turned into an action and how the texts that answer it are
 * written. Two tests walk tables of cases through parse, which calls parse_command_line: one
 * compares the fields of the result, the other passes the result on to write_wrong_argument and
 * compares the line that written captures. The last test takes the help and version texts from
 * quilby_answers and holds them to required phrases and a line width.
 */
#include "runtime/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/written.h"

namespace quilby {
namespace {

using Action = CommandLine::Action;
using Wrong = CommandLine::Wrong;
using testing::written;

// The command line as main has it: the program's name, then the arguments.
CommandLine parse(const std::vector<const char*>& arguments) {
  // Slot 0 is the program's name, so a case lists only what follows it: {"--lf"} is parsed as
  // {"quilby", "--lf"}. The vector ends with this function, while the strings it points to are
  // literals of the case tables and live on.
  std::vector<const char*> argv{"quilby"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return parse_command_line(argv);
}

// The brackets keep the bounds of each argument visible in a failure: one empty argument gives
// "[]", no arguments give nothing.
std::string joined(const std::vector<const char*>& arguments) {
  std::string text;
  for (const char* a : arguments) text += std::string("[") + a + "]";
  return text;
}

// Arguments count from left to right, and the first that answers or is wrong settles the action:
// --help before --bogus is help, --bogus before --help is a wrong argument.
TEST(CommandLine, ArgumentsInOrder) {
  struct Case {
    std::vector<const char*> arguments;
    Action action;
    // Compared for every action, since an --lf read before the deciding argument still counts:
    // --lf --help gives help with this true.
    bool line_feed;
    // The whole argument for an option or operand, but for a letter only the character refused,
    // without its dash: -xh gives "x", and a two-byte UTF-8 character gives both bytes.
    std::string wrong;
    Wrong kind = Wrong::option;
  };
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
      {{"--lf", "times.txt"}, Action::wrong_argument, true, "times.txt", Wrong::operand},
      {{"times.txt", "--help"}, Action::wrong_argument, false, "times.txt", Wrong::operand},
      {{"--LF"}, Action::wrong_argument, false, "--LF"},
      {{"--lf="}, Action::wrong_argument, false, "--lf="},
      {{"--help=1"}, Action::wrong_argument, false, "--help=1"},
      {{"-"}, Action::wrong_argument, false, "-", Wrong::operand},
      {{""}, Action::wrong_argument, false, "", Wrong::operand},
      // Long options shortened to any start that names one of them.
      {{"--l"}, Action::run, true, ""},
      {{"--he"}, Action::help, false, ""},
      {{"--v"}, Action::version, false, ""},
      {{"--versions"}, Action::wrong_argument, false, "--versions"},
      // Short options grouped: the first that answers, answers.
      {{"-hV"}, Action::help, false, ""},
      {{"-Vh"}, Action::version, false, ""},
      {{"-hx"}, Action::help, false, ""},
      {{"-v"}, Action::wrong_argument, false, "v", Wrong::letter},
      {{"-xh"}, Action::wrong_argument, false, "x", Wrong::letter},
      {{"-l"}, Action::wrong_argument, false, "l", Wrong::letter},
      {{"-\xc3\xa9V"}, Action::wrong_argument, false, "\xc3\xa9", Wrong::letter},
      // -- ends the options; any argument after it is refused.
      {{"--"}, Action::run, false, ""},
      {{"--lf", "--"}, Action::run, true, ""},
      {{"--", "--lf"}, Action::wrong_argument, false, "--lf", Wrong::operand},
      {{"--", "-h"}, Action::wrong_argument, false, "-h", Wrong::operand},
      {{"--", "--"}, Action::wrong_argument, false, "--", Wrong::operand},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.arguments));
    const CommandLine command = parse(c.arguments);
    EXPECT_EQ(command.action, c.action);
    EXPECT_EQ(command.line_feed_ends_entries, c.line_feed);
    EXPECT_EQ(command.wrong_argument, c.wrong);
    // Rows that name no kind hold Wrong::option by default, which means something only when an
    // argument was refused.
    if (c.action == Action::wrong_argument) {
      EXPECT_EQ(command.wrong, c.kind);
    }
  }
  // A program started with no name at all runs.
  EXPECT_EQ(parse_command_line({}).action, Action::run);
}

// The one line for a wrong argument, with every byte that is not a
// character escaped: no argument reaches a terminal as a control sequence.
TEST(CommandLine, WrongArgumentLine) {
  struct Case {
    std::vector<const char*> arguments;
    std::string line;
  };
  // A backslash in the argument is doubled, so typed text that looks like an escape differs from
  // an escaped byte. The literal with \x9b is split before 2J because a hex escape would otherwise
  // take in the 2 as a further digit.
  const Case cases[] = {
      {{"--bogus"}, "quilby: unknown option '--bogus'; see quilby --help\n"},
      {{"times.txt"}, "quilby: unexpected argument 'times.txt'; see quilby --help\n"},
      {{"-xh"}, "quilby: unknown option '-x'; see quilby --help\n"},
      {{"--", "-x"}, "quilby: unexpected argument '-x'; see quilby --help\n"},
      {{""}, "quilby: unexpected argument ''; see quilby --help\n"},
      {{"\x1b]0;PWN\a\x1b[2J"},
       "quilby: unexpected argument '\\x1B]0;PWN\\x07\\x1B[2J'; see quilby --help\n"},
      {{"--\x1b[2J"}, "quilby: unknown option '--\\x1B[2J'; see quilby --help\n"},
      {{"-\x1b"}, "quilby: unknown option '-\\x1B'; see quilby --help\n"},
      {{"a\tb\rc\nd\x7f"}, "quilby: unexpected argument 'a\\x09b\\x0Dc\\x0Ad\\x7F'; see quilby --help\n"},
      {{"a\\x1B"}, "quilby: unexpected argument 'a\\\\x1B'; see quilby --help\n"},
      // UTF-8 characters as they are; C1 controls (CSI is U+009B), stray,
      // cut short, overlong and surrogate sequences escaped byte by byte.
      {{"Zeit-\xc3\xa9\xe2\x82\xac\xf0\x9f\x95\x90"},
       "quilby: unexpected argument 'Zeit-\xc3\xa9\xe2\x82\xac\xf0\x9f\x95\x90'; see quilby --help\n"},
      {{"\xc2\x9b" "2J\xc2\xa0"}, "quilby: unexpected argument '\\xC2\\x9B2J\xc2\xa0'; see quilby --help\n"},
      {{"\x9b\xff\xe2\x82"}, "quilby: unexpected argument '\\x9B\\xFF\\xE2\\x82'; see quilby --help\n"},
      {{"\xc0\xaf\xed\xa0\x80"},
       "quilby: unexpected argument '\\xC0\\xAF\\xED\\xA0\\x80'; see quilby --help\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.arguments));
    const CommandLine command = parse(c.arguments);
    // The line has a meaning only for a refused argument, so another action ends the test here.
    ASSERT_EQ(command.action, Action::wrong_argument);
    // For a refused letter the line puts the dash back: "x" is shown as '-x'.
    EXPECT_EQ(written([&](std::FILE* stream) { write_wrong_argument(stream, command, quilby_answers()); }),
              c.line);
  }
}

// The texts fit an 80-column terminal and name what they must.
TEST(CommandLine, HelpAndVersion) {
  const std::string help(quilby_answers().help);
  for (const char* needed : {"Usage: quilby", "--lf", "-h, --help", "-V, --version", "man quilby"}) {
    EXPECT_NE(help.find(needed), std::string::npos) << needed;
  }
  EXPECT_TRUE(help.ends_with("\nReport faults to <maintainers@quilby.example>.\n"));
  const std::string version =
      written([](std::FILE* stream) { write_version(stream, quilby_answers()); });
  EXPECT_TRUE(version.starts_with("quilby ")) << version;
  EXPECT_NE(version.find("\nCopyright (c) 2026 the quilby authors\n"), std::string::npos);
  EXPECT_NE(version.find("MIT licence"), std::string::npos);
  EXPECT_TRUE(version.ends_with("There is NO WARRANTY, to the extent permitted by law.\n"));
  for (const std::string& text : {help, version}) {
    std::size_t start = 0;
    // Here start is the first byte of a line and end its newline, so end - start is the length in
    // bytes without the newline.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      EXPECT_LE(end - start, 79u) << text.substr(start, end - start);
    }
    // The loop leaves start just past the last newline: "ab\n" ends with 3 of 3, but "ab\ncd" with
    // 3 of 5.
    EXPECT_EQ(start, text.size()) << "the last line has no line end";
  }
}

}  // namespace
}  // namespace quilby

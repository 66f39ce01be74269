// The command line of the real binary: --help, --version and a wrong
// argument are answered on the standard streams and leave the terminal
// alone; --lf takes line feeds as line ends; no argument runs as ever.
#include <gtest/gtest.h>

#include "run_program.h"

namespace quilby::testing {
namespace {

const std::string version_line = std::string("quilby ") + QUILBY_VERSION + "\n";
const std::string usage_line = "Usage: quilby [--lf]\n";

// The line for an argument not understood, as the program writes it.
std::string refused(const std::string& kind, const std::string& argument) {
  return "quilby: " + kind + " '" + argument + "'; see quilby --help\n";
}

// Options as getopt_long reads them (shortened, grouped, -- at their end),
// answered in the program's own words: nothing of the C library's messages.
TEST(CommandLine, AnswersWithoutRunning) {
  struct Case {
    std::vector<std::string> arguments;
    std::string output_starts;  // standard output begins with this
    std::string errors;
    int exit_status;
  };
  const Case cases[] = {
      {{"-h"}, usage_line, "", 0},
      {{"--help"}, usage_line, "", 0},
      {{"--he"}, usage_line, "", 0},
      {{"-hV"}, usage_line, "", 0},
      {{"--lf", "--help"}, usage_line, "", 0},
      {{"-V"}, version_line, "", 0},
      {{"--version"}, version_line, "", 0},
      {{"--v"}, version_line, "", 0},
      {{"-Vh"}, version_line, "", 0},
      {{"--bogus"}, "", refused("unknown option", "--bogus"), 2},
      {{"--lf=1"}, "", refused("unknown option", "--lf=1"), 2},
      {{"-xh"}, "", refused("unknown option", "-x"), 2},
      {{"times.txt"}, "", refused("unexpected argument", "times.txt"), 2},
      {{"times.txt", "--help"}, "", refused("unexpected argument", "times.txt"), 2},
      {{"--", "--help"}, "", refused("unexpected argument", "--help"), 2},
      {{"\x1b]0;PWN\a\x1b[2J"}, "", refused("unexpected argument", "\\x1B]0;PWN\\x07\\x1B[2J"), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    // An entry waits on the input: a program that ran would answer it.
    const ProgramRun run = run_program({.input = "2.75\r", .arguments = c.arguments});
    EXPECT_EQ(run.output.substr(0, c.output_starts.size()), c.output_starts);
    if (c.output_starts.empty()) {
      EXPECT_EQ(run.output, "");
    }
    EXPECT_EQ(run.output.find(" SECONDS\r\n"), std::string::npos);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.exit_status, c.exit_status);
  }
}

TEST(CommandLine, HelpAndVersionTexts) {
  const std::string help = run_program({.arguments = {"--help"}}).output;
  for (const char* needed : {"--lf", "-h, --help", "-V, --version", "man quilby"}) {
    EXPECT_NE(help.find(needed), std::string::npos) << needed;
  }
  EXPECT_TRUE(help.ends_with("\nReport faults to <maintainers@quilby.example>.\n")) << help;
  EXPECT_EQ(run_program({.arguments = {"--version"}}).output,
            version_line +
                "Copyright (c) 2026 the quilby authors\n"
                "Released under the MIT licence: you may use, copy, change and pass it on.\n"
                "There is NO WARRANTY, to the extent permitted by law.\n");
}

// On a terminal: the answer and nothing else, no escape sequence (also of
// an argument made of them), the settings as they were.
TEST(CommandLine, AnswersLeaveTheTerminalAlone) {
  struct Case {
    std::vector<std::string> arguments;
    std::string shown_starts;
    int exit_status;
  };
  const Case cases[] = {
      {{"--help"}, "Usage: quilby [--lf]\r\n", 0},
      {{"-V"}, "quilby " + std::string(QUILBY_VERSION) + "\r\n", 0},
      {{"-x"}, "quilby: unknown option '-x'; see quilby --help\r\n", 2},
      {{"\x1b]0;PWN\a\x1b[2J"},
       "quilby: unexpected argument '\\x1B]0;PWN\\x07\\x1B[2J'; see quilby --help\r\n", 2},
      {{"-\x1b[2J"}, "quilby: unknown option '-\\x1B'; see quilby --help\r\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const TerminalRun run = run_on_terminal(c.arguments);
    EXPECT_EQ(run.shown.substr(0, c.shown_starts.size()), c.shown_starts);
    EXPECT_EQ(run.shown.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.shown.find('\a'), std::string::npos);
    EXPECT_TRUE(run.settings_kept);
    EXPECT_EQ(run.exit_status, c.exit_status);
  }
}

// The golden session, which ends its entries by CR and once by CR LF, once
// more with its entries ended by line feeds alone and by CR LF pairs: with
// --lf every one writes the same bytes.
TEST(CommandLine, LineFeedOptionReadsUnixText) {
  std::string line_feeds;
  std::string pairs;
  for (const char byte : golden("session.in")) {
    if (byte == '\n') continue;
    line_feeds += byte == '\r' ? '\n' : byte;
    pairs += byte == '\r' ? std::string("\r\n") : std::string(1, byte);
  }
  for (const std::string& input : {golden("session.in"), line_feeds, pairs}) {
    const ProgramRun run = run_program({.input = input, .arguments = {"--lf"}});
    EXPECT_EQ(run.output, golden("session.out"));
    EXPECT_EQ(run.exit_status, 0);
  }
  EXPECT_EQ(run_program({.input = line_feeds, .arguments = {"--l"}}).output, golden("session.out"));
  // Without the option, line feeds end nothing: no entry is ever answered.
  const ProgramRun plain = run_program({.input = line_feeds});
  EXPECT_EQ(plain.output.find(" SECONDS\r\n"), std::string::npos);
  EXPECT_EQ(plain.exit_status, 0);
}

// No argument, or -- that ends the options before any, runs the session.
TEST(CommandLine, NoArgumentRunsTheSession) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"--"}}) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const ProgramRun run = run_program({.input = golden("session.in"), .arguments = arguments});
    EXPECT_EQ(run.output, golden("session.out"));
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.exit_status, 0);
  }
}

}  // namespace
}  // namespace quilby::testing

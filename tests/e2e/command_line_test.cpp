// The command line of the real binary: --help, --version and a wrong
// argument are answered on the standard streams and leave the terminal
// alone; --lf takes line feeds as line ends; no argument runs as ever.
#include <gtest/gtest.h>

#include "run_program.h"

namespace quilby::testing {
namespace {

const std::string version_line = std::string("quilby ") + QUILBY_VERSION + "\n";

TEST(CommandLine, AnswersWithoutRunning) {
  struct Case {
    std::vector<std::string> arguments;
    std::string output_starts;  // standard output begins with this
    std::string errors;
    int exit_status;
  };
  const Case cases[] = {
      {{"-h"}, "Usage: quilby [--lf]\n", "", 0},
      {{"--help"}, "Usage: quilby [--lf]\n", "", 0},
      {{"--lf", "--help"}, "Usage: quilby [--lf]\n", "", 0},
      {{"-V"}, version_line, "", 0},
      {{"--version"}, version_line, "", 0},
      {{"--bogus"}, "", "quilby: unknown option '--bogus'; see quilby --help\n", 2},
      {{"times.txt"}, "", "quilby: unexpected argument 'times.txt'; see quilby --help\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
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
  EXPECT_EQ(run_program({.arguments = {"--version"}}).output, version_line);
}

TEST(CommandLine, HelpNamesTheOptionsAndTheManual) {
  const std::string help = run_program({.arguments = {"--help"}}).output;
  for (const char* needed : {"--lf", "-h, --help", "-V, --version", "man quilby"}) {
    EXPECT_NE(help.find(needed), std::string::npos) << needed;
  }
}

// On a terminal: the answer and nothing else, no escape sequence, the
// settings as they were.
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    const TerminalRun run = run_on_terminal(c.arguments);
    EXPECT_EQ(run.shown.substr(0, c.shown_starts.size()), c.shown_starts);
    EXPECT_EQ(run.shown.find('\x1b'), std::string::npos);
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
  // Without the option, line feeds end nothing: no entry is ever answered.
  const ProgramRun plain = run_program({.input = line_feeds});
  EXPECT_EQ(plain.output.find(" SECONDS\r\n"), std::string::npos);
  EXPECT_EQ(plain.exit_status, 0);
}

TEST(CommandLine, NoArgumentRunsTheSession) {
  const ProgramRun run = run_program({.input = golden("session.in")});
  EXPECT_EQ(run.output, golden("session.out"));
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.exit_status, 0);
}

}  // namespace
}  // namespace quilby::testing

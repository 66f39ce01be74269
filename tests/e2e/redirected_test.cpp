// The program with both standard streams redirected: the bytes it writes,
// compared with golden files written from the rules of the output stream.
#include <gtest/gtest.h>

#include "run_program.h"

namespace quilby::testing {
namespace {

const std::string title = "CONVERTS HOURS IN DECIMAL TO HOURS, MINUTES, SECONDS.   TRYMEL\r\n\r\n";
const std::string prompt = "Enter hours as decimal: ";
const std::string end_report =
    "\r\nInput past end of file in line 10 of module QUILBY   at address 1A2B:0050\r\n";

TEST(Redirected, SessionOfEntriesMatchesGoldenBytes) {
  const ProgramRun run = run_program({.input = golden("session.in")});
  EXPECT_EQ(run.output, golden("session.out"));
  EXPECT_EQ(run.exit_status, 0);
}

TEST(Redirected, EndOfInputCases) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"empty input", "", title + prompt + end_report},
      // Only a carriage return ends an entry: a line-feed file loses its line.
      {"line feeds only", "2.75\n", title + prompt + end_report},
      {"last line without carriage return", "1.5", title + prompt + end_report},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = run_program({.input = c.input});
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.exit_status, 0);
  }
}

TEST(Redirected, No87TextComesFirst) {
  struct Case {
    std::vector<std::string> environment;
    std::string first;
  };
  const Case cases[] = {
      {{"NO87=  Coprocessor ignored"}, "Coprocessor ignored\r\n"},
      {{"NO87=   "}, ""},
      {{"NO87="}, ""},
      {{"no87=lower case"}, ""},
      {{" NO87=blank before the name"}, ""},
      // A redirected stream takes the bytes themselves, escapes and all.
      {{"NO87=\x1b]2;x\x07\x1b[?1049h"}, "\x1b]2;x\x07\x1b[?1049h\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment[0]);
    const ProgramRun run = run_program({.input = "", .environment = c.environment});
    EXPECT_EQ(run.output, c.first + title + prompt + end_report);
  }
}

}  // namespace
}  // namespace quilby::testing

namespace quilby::testing {
namespace {

// Output that cannot be written is a device failure: the program ends at
// once, and with a status that says output was lost.
TEST(RedirectedFailures, LostOutputEndsWithStatusOne) {
  struct Case {
    const char* name;
    ProgramOptions options;
  };
  const std::string entries(200000, '\r');  // enough entries to fill the output buffer
  const Case cases[] = {
      {"disk full", {.input = entries, .output_path = "/dev/full"}},
      {"reader gone", {.input = entries, .output_reader_gone = true}},
      // The NO87 text is the first output, and lost like any other.
      {"NO87 text on a full disk",
       {.input = "", .environment = {"NO87=x"}, .output_path = "/dev/full"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_program(c.options).exit_status, 1);
  }
}

}  // namespace
}  // namespace quilby::testing

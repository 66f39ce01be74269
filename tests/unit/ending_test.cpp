// The ends of a run on the fake platform with the real run-time, line
// editor and console: what an end signal writes of the output held back,
// the line that standard error gets when even the report is lost, what a
// break shows of a line read from a redirected input, and where a message
// after a full row stands.
#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/key_source.h"
#include "console/line_editor.h"
#include "program/conversion.h"
#include "runtime/control.h"
#include "runtime/runtime.h"
#include "support/fake_platform.h"
#include "support/grid_text.h"

namespace quilby {
namespace {

using testing::row_text;

// One run on the fake, from its console to its line editor.
struct Rig {
  explicit Rig(FakePlatform& fake)
      : platform(fake),
        console(fake, {.output_redirected = !fake.output_console, .input_redirected = !fake.input_console}),
        runtime(fake, console, control, program::module),
        keys(!fake.input_console, console, fake, runtime),
        editor(console, keys.source, runtime) {
    console.set_runtime(&runtime);
    fake.set_key_hook(&control);
  }

  // The key source of the run, made in place.
  struct Keys {
    Keys(bool input_redirected, Console& console, Platform& platform, RuntimeServices& runtime)
        : source(sources.make(input_redirected, console, platform, runtime, InputLineEnds::carriage_return)) {}
    KeySources sources;
    KeySource& source;
  };

  // Runs `body` until the process would end; its exit status.
  int until_the_end(const std::function<void()>& body) {
    try {
      body();
    } catch (const ProcessExit& exit) {
      return exit.status;
    }
    ADD_FAILURE() << "the run did not end";
    return -1;
  }

  FakePlatform& platform;
  Control control;
  Console console;
  Runtime runtime;
  Keys keys;
  LineEditor editor;
};

FakePlatform redirected() {
  FakePlatform platform;
  platform.input_console = false;
  platform.output_console = false;
  return platform;
}

// An end signal at a statement: the output held back in the buffers is
// written first, as far as each device takes it at once, and the program
// ends with 128 plus the signal's number without waiting for the rest.
TEST(EndSignal, OutputHeldBackIsWrittenAsFarAsTheDeviceTakesIt) {
  struct Case {
    const char* name;
    bool printer_echo;
    std::deque<std::size_t> interruptions;  // of the writes to the stream
    std::string output;
    std::string printer;
  };
  const Case cases[] = {
      {"stream", false, {}, "Enter hours", ""},
      {"stream that takes a part at once", false, {5, 0}, "Enter", ""},
      {"screen with printer echo", true, {}, "", "Enter hours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform = c.printer_echo ? FakePlatform{} : redirected();
    platform.output_interruptions = c.interruptions;
    Rig run(platform);
    const int status = run.until_the_end([&] {
      run.console.set_printer_echo(c.printer_echo);
      run.console.put_text("Enter hours");
      run.control.on_end_signal(15);
      run.runtime.statement_hook();
    });
    EXPECT_EQ(status, 143);
    EXPECT_EQ(platform.output, c.output);
    EXPECT_EQ(platform.printer, c.printer);
    EXPECT_TRUE(platform.error_lines.empty());
  }
}

// A report that cannot be written either is the one line of standard
// error; the exit status is that of the device failure.
TEST(FailedReport, GoesToStandardErrorAsOneLine) {
  struct Case {
    const char* name;
    int error;
    bool break_first;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"disk full", ENOSPC, false,
       {"Disk full in line No line number in module QUILBY   at address 1A2B:0031"}},
      {"write refused without an errno", 0, false,
       {"Device I/O error in line No line number in module QUILBY   at address 1A2B:0031"}},
      {"the break's text lost", EPIPE, true,
       {"Device I/O error in line No line number in module QUILBY   at address 1A2B:0031"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform = redirected();
    platform.output_error = c.error;
    platform.output_limit = 0;
    Rig run(platform);
    const int status = run.until_the_end([&] {
      run.console.locate(program::title_call);
      run.console.print_string(program::title_text, PrintSeparator::end_of_line);
      if (c.break_first) run.runtime.break_stop();
      run.console.flush();
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(platform.output, "");
    EXPECT_EQ(platform.error_lines, c.lines);
  }
}

// A report that is written says nothing on standard error.
TEST(FailedReport, AWrittenReportLeavesStandardErrorAlone) {
  FakePlatform platform = redirected();
  Rig run(platform);
  EXPECT_EQ(run.until_the_end([&] { run.runtime.fatal_error(61, program::title_call); }), 1);
  EXPECT_TRUE(platform.error_lines.empty());
}

// A read of a redirected input that a signal or a key event broke into
// with nothing read is not the end of the input; a break that came then
// shows what was read of the line before "*Break*", as the end of the input
// does before its report.
TEST(InterruptedRead, IsNoEndAndABreakShowsWhatWasRead) {
  struct Case {
    const char* name;
    bool output_on_screen;
    bool break_at_interruption;
    std::string shown;  // on the stream, or row 1 of the screen
    int status;
  };
  const Case cases[] = {
      {"no end, stream", false, false, "\r\nInput past end of file in line 10 of module QUILBY   at address 1A2B:0050\r\n", 0},
      {"break, stream", false, true, "*Break*", 0},
      {"break, screen", true, true, "12*Break*", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.input_console = false;
    platform.output_console = c.output_on_screen;
    platform.input = "12";
    platform.input_chunk = 64;
    // Broken into after "12" was read, then once more at the end.
    platform.input_interruptions = {2, 2};
    Rig run(platform);
    platform.on_interrupted_read = [&] {
      if (c.break_at_interruption) run.control.on_break_signal();
    };
    const int status = run.until_the_end([&] {
      run.console.locate(program::input_call);
      run.editor.read_line();
    });
    EXPECT_EQ(status, c.status);
    EXPECT_TRUE(platform.input_interruptions.empty() || c.break_at_interruption);
    if (c.output_on_screen) {
      EXPECT_EQ(row_text(run.console.screen().grid(), 1), c.shown);
    } else {
      EXPECT_EQ(platform.output, c.shown);
    }
  }
}

// A message after a typed line that fills its row to column 80 (Ctrl+C
// moves the cursor to its end) stands at the start of the next row, where
// the screen wraps; one that reaches column 80 itself goes on there.
TEST(MessageAfterAFullRow, WrapsWhereTheScreenWraps) {
  struct Case {
    int typed;  // characters typed after the 24 of the prompt
    std::vector<std::string> rows;
  };
  const std::string prompt = "Enter hours as decimal: ";
  const Case cases[] = {
      {56, {prompt + std::string(56, '1'), "*Break*", "Hit any key to return to system"}},
      {55, {prompt + std::string(55, '1') + "*", "Break*", "Hit any key to return to system"}},
      {57, {prompt + std::string(56, '1'), "1*Break*", "Hit any key to return to system"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    FakePlatform platform;
    platform.type(std::string(static_cast<std::size_t>(c.typed), '1'));
    platform.type("\x03");  // Ctrl+C
    bool prompted = false;
    platform.on_idle = [&] {
      if (!prompted) platform.type("x");  // the closing prompt's key
      prompted = true;
    };
    Rig run(platform);
    const int status = run.until_the_end([&] {
      run.console.put_text(prompt);
      run.editor.read_line();
    });
    EXPECT_EQ(status, 0);
    for (std::size_t row = 0; row < c.rows.size(); ++row) {
      EXPECT_EQ(row_text(run.console.screen().grid(), static_cast<int>(row) + 1), c.rows[row]) << "row " << row + 1;
    }
  }
}

}  // namespace
}  // namespace quilby

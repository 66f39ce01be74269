// Messages, the error report, the break path and the end of the program,
// on the fake platform.
#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <string>

#include "program/conversion.h"
#include "runtime/messages.h"
#include "support/fake_platform.h"
#include "support/grid_text.h"

namespace quilby {
namespace {

TEST(Messages, Lookup) {
  struct Case {
    std::uint16_t number;
    std::string_view text;
  };
  const Case cases[] = {
      {6, "Overflow"},
      {13, "Type mismatch"},
      {62, "Input past end of file"},
      {0x1000 + 61, "Disk full"},
      {message::redo_from_start, "Redo from start"},
      {message::break_text, "*Break*"},
      {message::closing_prompt, "Hit any key to return to system"},
      {message::no_line_number, "No line number in "},
      {message::requires_newer_system, "Requires DOS 2.10 or later"},
      {message::out_of_memory, "Out of memory"},
      {0, "Unprintable error"},
      {1, "Unprintable error"},
      {0x1234, "Unprintable error"},
      {0x80FF, "Unprintable error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(message_text(c.number), c.text);
  }
}

TEST(LineTable, LineOfACall) {
  const LineEntry table[] = {{10, 4}, {20, 8}, {25, 8}};
  const ModuleDescriptor module{"TEST    ", table};
  EXPECT_EQ(line_of(module, 3), std::nullopt);
  EXPECT_EQ(line_of(module, 4), 10);
  EXPECT_EQ(line_of(module, 7), 10);
  EXPECT_EQ(line_of(module, 8), 25);  // the larger of two at one statement
  EXPECT_EQ(line_of(program::module, 2), std::nullopt);
  EXPECT_EQ(line_of(program::module, 13), 10);
}

struct Ended {
  std::string output;
  int status;
  int restores;
};

// Runs `body` on a run-time over the fake until the process would end.
template <class Body>
Ended run_to_end(FakePlatform& platform, Body body) {
  Console console(platform, {.output_redirected = !platform.output_console,
                             .input_redirected = !platform.input_console});
  Control control;
  Runtime runtime(platform, console, control, program::module);
  console.set_runtime(&runtime);
  platform.set_key_hook(&control);
  try {
    body(runtime, console, control);
  } catch (const ProcessExit& exit) {
    return {platform.output, exit.status, platform.restores};
  }
  ADD_FAILURE() << "the program did not end";
  return {};
}

FakePlatform redirected() {
  FakePlatform platform;
  platform.input_console = false;
  platform.output_console = false;
  return platform;
}

TEST(Report, FatalErrorsByKind) {
  struct Case {
    const char* name;
    int number;
    CodeLocation where;
    std::string output;
    int status;
  };
  const Case cases[] = {
      {"end of input in the loop", 62, program::input_call,
       "\r\nInput past end of file in line 10 of module QUILBY   at address 1A2B:0050\r\n", 0},
      {"device failure in the title line", 61, program::title_call,
       "\r\nDisk full in line No line number in module QUILBY   at address 1A2B:0031\r\n", 1},
      {"internal condition", 0x9001, program::result_call,
       "\r\nOut of stack space in line 10 of module QUILBY   at address 1A2B:00D2\r\n", 0},
      {"internal condition without a line", 0x9500, program::result_call,
       "\r\nUnprintable errormodule QUILBY   at address 1A2B:00D2\r\n", 0},
      {"start-up failure", 0x9800, {}, "\r\nRequires DOS 2.10 or later", 0},
      {"a number without a text", 200, program::input_call,
       "\r\nUnprintable error in line 10 of module QUILBY   at address 1A2B:0050\r\n", 0},
      {"lower-layer fault", 0x9A00, {}, "\r\nrun-time error R6000\r\n- stack overflow\r\n", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform = redirected();
    const Ended ended = run_to_end(platform, [&](Runtime& runtime, Console&, Control&) {
      runtime.fatal_error(c.number, c.where);
    });
    EXPECT_EQ(ended.output, c.output);
    EXPECT_EQ(ended.status, c.status);
  }
}

TEST(Report, StartUpFailureSkipsConsoleRestoration) {
  FakePlatform platform = redirected();
  const Ended ended = run_to_end(platform, [](Runtime& runtime, Console&, Control&) {
    runtime.fatal_error(message::out_of_memory, {});
  });
  EXPECT_EQ(ended.restores, 0);
}

TEST(Report, FailureWhileWritingTheReportEndsWithDeviceStatus) {
  FakePlatform platform = redirected();
  platform.output_error = EPIPE;
  platform.output_limit = 0;
  const Ended ended = run_to_end(platform, [](Runtime&, Console& console, Control&) {
    console.locate(program::title_call);
    console.print_string(program::title_text, PrintSeparator::end_of_line);
    console.flush();
  });
  EXPECT_EQ(ended.output, "");
  EXPECT_EQ(ended.status, 1);
  EXPECT_GE(ended.restores, 1);
}

TEST(Break, RedirectedBreakIsTheLastOutput) {
  FakePlatform platform = redirected();
  const Ended ended = run_to_end(platform, [](Runtime& runtime, Console& console, Control& control) {
    console.put_text("Enter");
    control.on_break_signal();
    runtime.statement_hook();
  });
  EXPECT_EQ(ended.output, "Enter*Break*");
  EXPECT_EQ(ended.status, 0);
}

using testing::row_text;

TEST(Break, ClosingPromptOnTheConsole) {
  FakePlatform platform;
  platform.keep_shown = true;
  platform.type("typed ahead");
  int waits = 0;
  platform.on_idle = [&] {
    // The break and pause keys are swallowed while the prompt waits, and
    // modifier keys alone do not count; an ordinary key ends it.
    if (++waits == 1) {
      EXPECT_EQ(platform.keys_waiting(), 0u);  // type-ahead discarded
      platform.press(named_key(KeyId::pause, modifier::ctrl));
      platform.press(named_key(KeyId::num_lock, modifier::ctrl));
      platform.press(named_key(KeyId::left_shift));
    } else {
      platform.type("k");
    }
  };
  const Ended ended = run_to_end(platform, [&](Runtime& runtime, Console& console, Control&) {
    console.clear_screen();
    console.put_text("Enter hours as decimal: 12");
    runtime.break_stop();
  });
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(waits, 2);
  ASSERT_FALSE(platform.shown.empty());
  const ScreenGrid& last = platform.shown.back();
  EXPECT_EQ(row_text(last, 1), "Enter hours as decimal: 12*Break*");
  EXPECT_EQ(row_text(last, 2), "Hit any key to return to system");
  EXPECT_EQ(last.cursor_row, 3);
  EXPECT_EQ(last.cursor_column, 1);
  EXPECT_EQ(ended.restores, 1);
}

TEST(Control, KeyHookRules) {
  struct Case {
    const char* name;
    bool paused;
    Key key;
    bool pressed;
    bool swallowed;
    bool break_event, pause_event, echo_event;
  };
  using namespace modifier;
  const Key ctrl_pause = named_key(KeyId::pause, ctrl);
  const Key ctrl_scroll = named_key(KeyId::scroll_lock, ctrl);
  const Key ctrl_num = named_key(KeyId::num_lock, ctrl);
  const Key a = character_key('a');
  const Case cases[] = {
      {"break key", false, ctrl_pause, true, true, true, false, false},
      {"break key on scroll lock", false, ctrl_scroll, true, true, true, false, false},
      {"break key with alt", false, named_key(KeyId::pause, ctrl | alt), true, true, false, false, false},
      {"break key while paused resumes", true, ctrl_pause, true, true, false, true, false},
      {"break key released", false, ctrl_pause, false, true, false, false, false},
      {"pause key", false, ctrl_num, true, true, false, true, false},
      {"pause alone", false, named_key(KeyId::pause), true, true, false, true, false},
      {"pause key with alt", false, named_key(KeyId::num_lock, ctrl | alt), true, true, false, false, false},
      {"pause key while paused", true, ctrl_num, true, true, false, false, false},
      {"echo key passes on", false, named_key(KeyId::print_screen, ctrl), true, false, false, false, true},
      {"echo key on the keypad", false, character_key('*', ctrl | keypad), true, false, false, false, true},
      {"echo key while paused also resumes", true, character_key('*', ctrl | keypad), true, true, false, true, true},
      {"ordinary key", false, a, true, false, false, false, false},
      {"ordinary key resumes", true, a, true, true, false, true, false},
      {"release resumes while paused", true, a, false, true, false, true, false},
      {"shift passes while paused", true, named_key(KeyId::left_shift), true, false, false, false, false},
      {"ctrl passes while paused", true, named_key(KeyId::ctrl), false, false, false, false, false},
      {"insert swallowed while paused", true, named_key(KeyId::insert), true, true, false, false, false},
      {"caps lock swallowed while paused", true, named_key(KeyId::caps_lock), true, true, false, false, false},
      {"alt swallowed while paused", true, named_key(KeyId::alt), true, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Control control;
    control.set_paused(c.paused);
    EXPECT_EQ(control.on_key({c.key, c.pressed}), c.swallowed);
    const bool raised = c.break_event || c.pause_event || c.echo_event;
    EXPECT_EQ(control.take_pending(), raised);
    bool break_event = false, pause_event = false, echo_event = false;
    for (Control::Event event = control.take_next(); event != Control::Event::none;
         event = control.take_next()) {
      break_event |= event == Control::Event::brk;
      pause_event |= event == (c.paused ? Control::Event::resume : Control::Event::pause);
      echo_event |= event == Control::Event::echo;
    }
    EXPECT_EQ(break_event, c.break_event);
    EXPECT_EQ(pause_event, c.pause_event);
    EXPECT_EQ(echo_event, c.echo_event);
  }
}

// While paused the hook swallows the one key that resumes: the keys after
// it, a paste that goes on, are ordinary keys, and their releases raise
// nothing. The next pause swallows its resume key again.
TEST(Control, APauseSwallowsOneKeyAndNoMore) {
  Control control;
  control.set_paused(true);
  EXPECT_TRUE(control.on_key({character_key('a'), true}));
  EXPECT_FALSE(control.on_key({character_key('a'), false}));
  EXPECT_FALSE(control.on_key({character_key('b'), true}));
  ASSERT_TRUE(control.take_pending());
  EXPECT_EQ(control.take_next(), Control::Event::resume);
  EXPECT_EQ(control.take_next(), Control::Event::none);
  control.set_paused(false);
  control.set_paused(true);
  EXPECT_TRUE(control.on_key({character_key('c'), true}));
  EXPECT_EQ(control.take_next(), Control::Event::resume);

  // A pause after a resume not yet taken takes the resume back: still
  // paused, the next key resumes.
  control.set_paused(true);
  EXPECT_TRUE(control.on_key({character_key('d'), true}));
  EXPECT_TRUE(control.on_key({named_key(KeyId::pause), true}));
  EXPECT_EQ(control.take_next(), Control::Event::none);
  EXPECT_TRUE(control.on_key({character_key('e'), true}));
  EXPECT_EQ(control.take_next(), Control::Event::resume);
}

TEST(Control, PollServesEchoThenPauseThenBreak) {
  FakePlatform platform = redirected();
  const Ended ended = run_to_end(platform, [](Runtime& runtime, Console& console, Control& control) {
    control.on_key({named_key(KeyId::print_screen, modifier::ctrl), true});
    runtime.statement_hook();
    EXPECT_TRUE(console.printer_echo());
    // Pause and break before one poll: paused and at once broken, unpaused.
    control.on_key({named_key(KeyId::num_lock, modifier::ctrl), true});
    control.on_key({named_key(KeyId::pause, modifier::ctrl), true});
    runtime.statement_hook();
  });
  EXPECT_EQ(ended.output, "*Break*");
}

TEST(Control, PausedUntilAnOrdinaryKey) {
  FakePlatform platform = redirected();
  int waits = 0;
  platform.on_idle = [&] {
    ++waits;
    if (waits == 1) platform.press(named_key(KeyId::left_shift));  // does not resume
    if (waits == 2) platform.press(character_key('q'));
  };
  Console console(platform, {.output_redirected = true, .input_redirected = true});
  Control control;
  Runtime runtime(platform, console, control, program::module);
  console.set_runtime(&runtime);
  platform.set_key_hook(&control);
  control.on_key({named_key(KeyId::num_lock, modifier::ctrl), true});
  runtime.statement_hook();
  EXPECT_EQ(waits, 2);
  EXPECT_FALSE(control.on_key({character_key('r'), true}));  // running: not swallowed
  EXPECT_EQ(platform.keys_waiting(), 0u);  // the resume key is not seen by the program
}

}  // namespace
}  // namespace quilby

namespace quilby {
namespace {

// Regression: the release of the key that resumed the program could reach
// the key hook while it still saw the program paused, just as the program
// resumed; taken as a second flip, it paused the program again and the
// next key only resumed it.
TEST(StaleResumeRegression, ResumeSeenAfterResumingLeavesTheProgramRunning) {
  FakePlatform platform = redirected();
  Console console(platform, {.output_redirected = true, .input_redirected = true});
  Control control;
  Runtime runtime(platform, console, control, program::module);
  console.set_runtime(&runtime);
  platform.set_key_hook(&control);
  platform.on_idle = [&] {
    platform.press(character_key('a'));
    // The release of 'a', as the hook raises it on seeing the program still
    // paused, arrives after the poll took the resume.
    platform.on_idle = [&] { ADD_FAILURE() << "paused again"; };
  };
  control.on_key({named_key(KeyId::num_lock, modifier::ctrl), true});
  runtime.statement_hook();  // pauses, then resumes on 'a'
  EXPECT_FALSE(control.on_key({character_key('r'), true}));  // running
  // A resume that the hook raised on seeing the program still paused,
  // taken after the program resumed.
  control.set_paused(true);
  control.on_key({character_key('a'), false});
  control.set_paused(false);
  runtime.statement_hook();
  EXPECT_FALSE(control.on_key({character_key('r'), true}));  // still running
}

}  // namespace
}  // namespace quilby

namespace quilby {
namespace {

// A signal or a control key that breaks into a write waiting for its device
// is acted on at once: an end signal ends the program with its status,
// taking only what the device takes at once; a break writes "*Break*" once
// the device takes it; while the break is written, only an end signal still
// counts.
TEST(InterruptedWrite, SignalsActedOnWhileTheOutputWaits) {
  struct Case {
    const char* name;
    std::deque<std::size_t> interruptions;  // of the writes, in order
    bool break_signal;
    int end_signal;
    std::string output;
    int status;
  };
  const Case cases[] = {
      {"end signal", {2, 0, 0}, false, 15, "En", 143},
      {"hang-up", {0, 0}, false, 1, "", 129},
      {"break", {3, 0}, true, 0, "Enter*Break*", 0},
      {"break, then the break's text waits", {1, 0, 0, 2}, true, 0, "Enter*Break*", 0},
      {"a key event only", {1, 1}, false, 0, "Enter", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform = redirected();
    platform.output_interruptions = c.interruptions;
    int checks = 0;
    const Ended ended = run_to_end(platform, [&](Runtime& runtime, Console& console, Control& control) {
      console.put_text("Enter");
      if (c.break_signal) control.on_break_signal();
      if (c.end_signal != 0) control.on_end_signal(c.end_signal);
      console.flush();
      ++checks;
      // Nothing to act on: the flush went on until every byte was written.
      EXPECT_EQ(platform.output, "Enter");
      runtime.terminate_program();
    });
    EXPECT_EQ(ended.output, c.output);
    if (c.status >= 0) {
      EXPECT_EQ(ended.status, c.status);
      EXPECT_EQ(checks, 0) << "the flush came back";
    }
  }
}

}  // namespace
}  // namespace quilby

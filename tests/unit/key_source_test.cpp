// The key sources on the fake platform: the keyboard's wait, with its break
// check, its one flush and the cursor it shows; and a redirected input read
// ahead in blocks, its plain characters taken as runs, and its end.
#include "console/key_source.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "support/fake_platform.h"
#include "support/recording_runtime.h"

namespace quilby {
namespace {

using testing::RecordingRuntime;

struct Keys {
  explicit Keys(ConsoleSetup setup = {})
      : console(platform, setup), keyboard(console, platform, runtime), input(console, platform) {
    platform.input_console = !setup.input_redirected;
    platform.output_console = !setup.output_redirected;
    platform.keep_shown = true;
    console.set_runtime(&runtime);
  }
  FakePlatform platform;
  RecordingRuntime runtime;
  Console console;
  KeyboardKeys keyboard;
  InputKeys input;
};

constexpr NextKey insert(char c) { return {{EditAction::insert, false, static_cast<std::uint8_t>(c)}}; }
constexpr NextKey key(EditAction action, bool ends_insert) { return {{action, ends_insert, 0}}; }

// A key typed ahead is taken without a wait: no frame is shown for it, the
// break check is still made, and the cursor is hidden again.
TEST(KeyboardKeys, KeyTypedAheadIsTakenAtOnce) {
  Keys keys;
  keys.platform.type("ab");
  EXPECT_TRUE(keys.keyboard.key_waiting());
  EXPECT_EQ(keys.platform.keys_waiting(), 1u);  // the first one is held
  EXPECT_EQ(keys.keyboard.next_key(CursorShape::block), insert('a'));
  EXPECT_EQ(keys.keyboard.next_key(CursorShape::block), insert('b'));
  EXPECT_FALSE(keys.keyboard.key_waiting());
  EXPECT_EQ(keys.platform.shows, 0);
  EXPECT_EQ(keys.runtime.break_checks, 2);
  EXPECT_EQ(keys.console.screen().grid().cursor_shape, CursorShape::hidden);
}

// A wait shows the screen once, with the cursor in the shape asked for, and
// makes a break check before every look for a key.
TEST(KeyboardKeys, WaitShowsTheCursorAndChecksForABreak) {
  struct Case {
    CursorShape shape;
    int polls;  // waits before the key comes
  };
  for (const Case c : {Case{CursorShape::underline, 1}, Case{CursorShape::block, 3}}) {
    SCOPED_TRACE(c.polls);
    Keys keys;
    int polls = 0;
    keys.platform.on_idle = [&] {
      if (++polls == c.polls) keys.platform.type("x");
    };
    EXPECT_EQ(keys.keyboard.next_key(c.shape), insert('x'));
    ASSERT_EQ(keys.platform.shown.size(), 1u);
    EXPECT_EQ(keys.platform.shown[0].cursor_shape, c.shape);
    EXPECT_EQ(keys.runtime.break_checks, c.polls + 1);
    EXPECT_EQ(keys.console.screen().grid().cursor_shape, CursorShape::hidden);
  }
}

// The bytes of a redirected input: read in blocks, the plain characters
// taken together up to the first other byte, which comes as its action.
TEST(InputKeys, CharactersAsRunsAndEditingBytesAsActions) {
  Keys keys({.output_redirected = false, .input_redirected = true});
  keys.platform.input = std::string("12.5\r\x08" "7", 7);
  keys.platform.input_chunk = 64;
  const auto taken = [&] {
    const auto span = keys.input.take_characters();
    return std::string(reinterpret_cast<const char*>(span.data()), span.size());
  };
  EXPECT_TRUE(keys.input.key_waiting());
  EXPECT_EQ(taken(), "");  // nothing read yet
  EXPECT_EQ(keys.input.next_key(CursorShape::underline), insert('1'));
  EXPECT_EQ(taken(), "2.5");
  EXPECT_EQ(keys.input.next_key(CursorShape::underline), key(EditAction::accept, true));
  EXPECT_EQ(taken(), "");
  EXPECT_EQ(keys.input.next_key(CursorShape::underline), key(EditAction::delete_left, false));
  EXPECT_EQ(taken(), "7");
  EXPECT_EQ(keys.input.next_key(CursorShape::underline).ending_error, 62);  // the end
  EXPECT_EQ(keys.runtime.break_checks, 0);
  EXPECT_EQ(keys.console.screen().grid().cursor_shape, CursorShape::hidden);
}

// The plain characters are found a word at a time: runs of every length up
// to 40, of bytes from 32 to 255 (253 and 255 among them), each whole or
// stopped at every position by a byte that is not plain.
TEST(InputKeys, CharactersStopAtTheFirstByteThatIsNotPlain) {
  for (std::size_t length = 0; length <= 40; ++length) {
    std::string run;
    for (std::size_t i = 0; i < length; ++i) {
      const auto byte = static_cast<unsigned>(32 + (i * 37 + length * 11) % 224);
      run += static_cast<char>(byte == 254 ? 253 : byte);
    }
    for (std::size_t stop = 0; stop <= length; ++stop) {
      for (const int other : {0, 8, 13, 31, 254}) {
        std::string probe = run;
        if (stop < length) probe[stop] = static_cast<char>(other);
        SCOPED_TRACE(::testing::Message() << length << " " << stop << " " << other);
        Keys keys({.output_redirected = true, .input_redirected = true});
        keys.platform.input = "x" + probe;
        keys.platform.input_chunk = 64;
        ASSERT_EQ(keys.input.next_key(CursorShape::underline), insert('x'));
        const auto span = keys.input.take_characters();
        const std::size_t plain = stop < length ? stop : length;
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(span.data()), span.size()), probe.substr(0, plain));
      }
    }
  }
}

// A read may wait on a pipe: what was written so far goes out first.
TEST(InputKeys, OutputGoesOutBeforeARead) {
  Keys keys({.output_redirected = true, .input_redirected = true});
  keys.platform.input = "ab";
  keys.platform.input_chunk = 1;
  keys.console.put_text("Enter: ");
  EXPECT_EQ(keys.input.next_key(CursorShape::underline), insert('a'));
  EXPECT_EQ(keys.platform.output, "Enter: ");
  keys.console.put_text("more");
  EXPECT_EQ(keys.input.next_key(CursorShape::underline), insert('b'));
  EXPECT_EQ(keys.platform.output, "Enter: more");
}

// A file never waits: with the output redirected, its blocks are read
// without a write between them, and what was written goes out at the end
// of the input, before the program ends on it; a screen is shown before
// every read all the same.
TEST(InputKeys, AFileIsReadWithoutAWriteBetweenItsBlocks) {
  for (const bool output_redirected : {true, false}) {
    SCOPED_TRACE(output_redirected);
    Keys keys({.output_redirected = output_redirected, .input_redirected = true});
    keys.platform.input = "ab";
    keys.platform.input_chunk = 1;
    keys.platform.input_waits = false;
    keys.console.put_text("Enter: ");
    EXPECT_EQ(keys.input.next_key(CursorShape::underline), insert('a'));
    EXPECT_EQ(keys.input.next_key(CursorShape::underline), insert('b'));
    EXPECT_EQ(keys.platform.output, "");
    EXPECT_EQ(keys.platform.shown.size(), output_redirected ? 0u : 2u);
    EXPECT_EQ(keys.input.next_key(CursorShape::underline).ending_error, 62);
    EXPECT_EQ(keys.platform.output, output_redirected ? "Enter: " : "");
  }
}

TEST(KeySource, ChosenByTheStandardInput) {
  for (const bool redirected : {false, true}) {
    SCOPED_TRACE(redirected);
    Keys keys({.output_redirected = false, .input_redirected = redirected});
    KeySources sources;
    KeySource& source = sources.make(!keys.platform.input_is_console(), keys.console, keys.platform, keys.runtime,
                                     InputLineEnds::carriage_return);
    keys.platform.input = std::string("q");
    keys.platform.type("k");
    EXPECT_EQ(source.next_key(CursorShape::underline), insert(redirected ? 'q' : 'k'));
  }
}

}  // namespace
}  // namespace quilby

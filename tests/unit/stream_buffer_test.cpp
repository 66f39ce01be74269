// The stream buffer's block append, against the byte-by-byte rule it
// stands for.
#include "console/stream_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "support/fake_platform.h"
#include "support/recording_runtime.h"

namespace quilby {
namespace {

// The rule: bytes are taken up to the first one below 32.
std::string plain_prefix(std::string_view text) {
  std::string taken;
  for (const char c : text) {
    if (static_cast<std::uint8_t>(c) < 32) break;
    taken += c;
  }
  return taken;
}

// Texts of every length up to 40 of varied bytes from 32 to 255, each with
// no stop or with one byte below 32 at every position, and a text already
// in the buffer so that the append starts at an odd place.
TEST(StreamBuffer, AppendPlainStopsAtTheFirstControlByte) {
  for (std::size_t length = 0; length <= 40; ++length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
      text += static_cast<char>(32 + (i * 37 + length * 11) % 224);
    }
    for (std::size_t stop = 0; stop <= length; ++stop) {
      for (const int control : {0, 1, 9, 13, 31}) {
        std::string probe = text;
        if (stop < length) probe[stop] = static_cast<char>(control);
        FakePlatform platform;
        StreamBuffer buffer(platform);
        buffer.append_plain("abc");
        const std::size_t taken = buffer.append_plain(probe);
        ASSERT_FALSE(buffer.flush().has_value());
        const std::string expected = plain_prefix(probe);
        ASSERT_EQ(taken, expected.size()) << length << " " << stop << " " << control;
        ASSERT_EQ(platform.output, "abc" + expected) << length << " " << stop << " " << control;
      }
    }
  }
}

// A write broken into keeps the bytes it did not write, each still with its
// call: a later failure names the call of the first byte lost.
TEST(StreamBuffer, InterruptedWriteKeepsTheRestWithItsCalls) {
  const CodeLocation a{1, 1, 1};
  const CodeLocation b{1, 2, 2};
  const CodeLocation c{1, 3, 3};
  struct Case {
    std::size_t interrupted_after;
    std::size_t then_failing_after;  // of all the output
    CodeLocation lost;
  };
  const Case cases[] = {
      {0, 0, a}, {2, 2, a}, {2, 4, b}, {4, 4, b}, {6, 8, c}, {6, 11, c}, {9, 9, c},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(std::to_string(t.interrupted_after) + " then " + std::to_string(t.then_failing_after));
    FakePlatform platform;
    StreamBuffer buffer(platform);
    for (const auto& [where, text] : {std::pair{a, "aaaa"}, std::pair{b, "bbbb"}, std::pair{c, "cccc"}}) {
      ASSERT_FALSE(buffer.locate(where).has_value());
      buffer.append_plain(text);
    }
    platform.output_interruptions = {t.interrupted_after};
    ASSERT_FALSE(buffer.flush().has_value());
    EXPECT_FALSE(buffer.empty());
    EXPECT_EQ(platform.output, std::string("aaaabbbbcccc").substr(0, t.interrupted_after));
    platform.output_error = ENOSPC;
    platform.output_limit = t.then_failing_after;
    const auto failure = buffer.flush();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->where, t.lost);
    EXPECT_EQ(platform.output, std::string("aaaabbbbcccc").substr(0, t.then_failing_after));
    EXPECT_TRUE(buffer.empty());
  }
}

// The console's flush goes on after each break-in, once the run-time has
// served what came, and loses no byte.
TEST(StreamBuffer, ConsoleFlushGoesOnAfterEachBreakIn) {
  FakePlatform platform;
  testing::RecordingRuntime runtime;
  Console console(platform, {.output_redirected = true, .input_redirected = true});
  console.set_runtime(&runtime);
  const std::string text(100, 'x');
  console.put_text(text);
  platform.output_interruptions = {0, 30, 1, 50};
  console.flush();
  EXPECT_EQ(platform.output, text);
  EXPECT_EQ(runtime.break_checks, 4);
}

}  // namespace
}  // namespace quilby

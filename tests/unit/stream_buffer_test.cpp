// The stream buffer's block append, against the byte-by-byte rule it
// stands for.
#include "console/stream_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "support/fake_platform.h"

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

}  // namespace
}  // namespace quilby

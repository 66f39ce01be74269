// The terminal's answers in 8-bit controls: CSI as the byte 0x9B, OSC as
// 0x9D, ended by BEL or ST (0x9C or ESC \). They are answers, never typed
// characters, whether the bytes come at once or one at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"

namespace quilby {
namespace {

// What the decoder makes of `bytes`, pushed `step` at a time: each key
// pressed as its name or its character, each reply as "reply" and its
// value; the bytes left at the end are taken as complete.
std::vector<std::string> decoded(std::string_view bytes, std::size_t step) {
  KeyDecoder decoder;
  std::vector<std::string> out;
  const auto take = [&](const Decoded& d) {
    if (d.status == Decoded::Status::reply) {
      out.push_back((d.reply.kind == TerminalReply::Kind::device_attributes ? "attributes " : "flags ") +
                    std::to_string(d.reply.value));
    } else if (d.status == Decoded::Status::key && d.event.pressed) {
      out.push_back(d.event.key.id == KeyId::character ? std::string(1, static_cast<char>(d.event.key.code))
                                                       : "key " + std::to_string(static_cast<int>(d.event.key.id)));
    }
  };
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    const std::string_view piece = bytes.substr(at, step);
    std::size_t pushed = 0;
    while (pushed < piece.size()) {
      pushed += decoder.push(reinterpret_cast<const std::uint8_t*>(piece.data()) + pushed, piece.size() - pushed);
      for (Decoded d = decoder.next(); d.status == Decoded::Status::key || d.status == Decoded::Status::reply;
           d = decoder.next()) {
        take(d);
      }
    }
  }
  for (Decoded d = decoder.next_forced(); d.status != Decoded::Status::empty; d = decoder.next_forced()) take(d);
  return out;
}

TEST(KeyDecoderEightBitControls, AnswersAreNeverTyped) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> out;
  };
  const std::string up = "key " + std::to_string(static_cast<int>(KeyId::up));
  const Case cases[] = {
      {"device attributes", "\x9b?62;22c" "12", {"attributes 62", "1", "2"}},
      {"kitty flags, then the attributes", "\x9b?0u\x9b?62c", {"flags 0", "attributes 62"}},
      {"a key sent with 8-bit CSI", "\x9b" "A", {up}},
      {"a colour report ended by ST", "\x9d" "11;rgb:0000/0000/0000\x9c" "7", {"7"}},
      {"ended by BEL", "\x9d" "10;rgb:ffff/ffff/ffff\a" "7", {"7"}},
      {"ended by ESC \\", "\x9d" "11;rgb:0/0/0\x1b\\" "7", {"7"}},
      {"an OSC before the attributes", "\x9d" "11;rgb:0/0/0\x9c\x9b?62;22c" "7", {"attributes 62", "7"}},
      {"a sequence cut off by a control byte", "\x9b" "12\r" "3", {"\r", "3"}},
  };
  for (const Case& c : cases) {
    for (const std::size_t step : {c.bytes.size(), std::size_t{1}}) {
      SCOPED_TRACE(std::string(c.name) + (step == 1 ? ", byte by byte" : ", at once"));
      EXPECT_EQ(decoded(c.bytes, step), c.out);
    }
  }
}

}  // namespace
}  // namespace quilby

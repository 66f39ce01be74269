// The key strings of a terminal's own description: the bytes each key of
// that terminal sends, and the key they stand for. The key decoder looks
// here first, at every ESC, and goes by its built-in tables when no string
// matches; an empty table leaves it with those tables alone.
//
// A string is kept only when it starts with ESC and ends where the
// decoder's own reading of a sequence ends (a CSI sequence at its final
// byte, ESC O and one byte, ESC [ [ and one byte, ESC and one other byte, or
// ESC before one of these): then no kept string is the beginning of
// another, and a match is never cut short. Single bytes (the erase
// character, Tab) stay the decoder's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/key.h"

namespace quilby {

class KeyStrings {
 public:
  static constexpr std::size_t capacity = 160;
  static constexpr std::size_t longest = 15;  // bytes of the longest string kept

  // Adds `bytes` as the string of `key`. False, and nothing added, when the
  // string is not one the decoder can match (above), is there already (the
  // first key given for it stays), or the table is full.
  bool add(std::string_view bytes, Key key);

  struct Match {
    enum class Kind : std::uint8_t {
      none,     // no string begins with these bytes
      partial,  // the bytes are the beginning of a string: wait for more
      whole,    // a string is there: `length` bytes, `key`
    };
    Kind kind = Kind::none;
    std::size_t length = 0;
    Key key{};
  };

  // The string at the front of `bytes`, which hold `count` bytes.
  Match match(const std::uint8_t* bytes, std::size_t count) const;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  struct Entry {
    std::array<std::uint8_t, longest> bytes{};
    std::uint8_t length = 0;
    Key key{};
  };
  std::array<Entry, capacity> entries_{};
  std::size_t size_ = 0;
};

// Whether the decoder reads `bytes` as one sequence that ends with its last
// byte (the rule above).
bool is_whole_key_sequence(std::string_view bytes);

}  // namespace quilby

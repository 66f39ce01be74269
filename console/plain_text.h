// A text of the program's own that holds no control byte, every byte 32 or
// more, as the compiler checks: the print items copy it into the stream as
// one block of a size known in advance, with no byte looked at.
#pragma once

#include <cstddef>
#include <string_view>

namespace quilby {

class PlainText {
 public:
  // Only a constant text can be a PlainText; one with a byte below 32 does
  // not compile.
  consteval PlainText(std::string_view text) : text_(text) {
    for (const char c : text) {
      if (static_cast<unsigned char>(c) < 32) holds_a_control_byte();
    }
  }

  constexpr std::string_view view() const { return text_; }
  constexpr operator std::string_view() const { return text_; }
  constexpr const char* data() const { return text_.data(); }
  constexpr std::size_t size() const { return text_.size(); }

 private:
  // Not constant: reaching it stops the compile.
  static void holds_a_control_byte();

  std::string_view text_;
};

}  // namespace quilby

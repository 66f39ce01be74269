#include "console/key_source.h"

namespace quilby {

namespace {

// The wait returns early when a key or a control event comes; this is only
// how long it sleeps without either.
constexpr int key_poll_milliseconds = 10;

}  // namespace

// ---------------------------------------------------------------- keyboard

bool KeyboardKeys::key_waiting() {
  if (!held_key_) held_key_ = platform_.next_key();
  return held_key_.has_value();
}

// The break check comes before every look for a key, so a pending break
// ends the program with the keys typed ahead still unread. What was drawn
// so far is shown once, when the wait begins.
std::optional<KeyAction> KeyboardKeys::next_action(CursorShape shape) {
  console_.screen().set_cursor_shape(shape);
  bool shown = false;
  for (;;) {
    runtime_.break_check();
    if (key_waiting()) break;
    if (!shown) {
      console_.flush();
      shown = true;
    }
    platform_.wait_for_key(key_poll_milliseconds);
  }
  console_.screen().set_cursor_shape(CursorShape::hidden);
  const Key key = *held_key_;
  held_key_.reset();
  return classify_key(key);
}

// ---------------------------------------------------------------- redirected input

std::span<const std::uint8_t> InputKeys::take_characters() {
  const std::uint8_t* const from = bytes_.data() + next_;
  const std::uint8_t* const end = bytes_.data() + size_;
  const std::uint8_t* plain = from;
  while (plain != end && plain_input_byte(*plain)) ++plain;
  next_ += static_cast<std::size_t>(plain - from);
  return {from, plain};
}

// A redirected input is read without a break check; the next statement
// makes it. A pipe may keep us waiting for its next bytes: what was written
// so far goes out first. A signal that breaks into the wait (the interrupt
// key, the end of the process) is acted on at once. False at the end of the
// input.
bool InputKeys::fill() {
  console_.flush();
  for (;;) {
    const Platform::ReadResult read = platform_.read_input(bytes_.data(), bytes_.size());
    if (read.count != 0) {
      size_ = read.count;
      next_ = 0;
      return true;
    }
    if (!read.interrupted) return false;
    runtime_.break_check();
  }
}

std::unique_ptr<KeySource> make_key_source(Console& console, Platform& platform, RuntimeServices& runtime) {
  if (console.input_redirected()) return std::make_unique<InputKeys>(console, platform, runtime);
  return std::make_unique<KeyboardKeys>(console, platform, runtime);
}

}  // namespace quilby

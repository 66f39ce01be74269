#include "console/key_source.h"

#include <bit>

#include "console/byte_words.h"
#include "platform/device_errors.h"

namespace quilby {

namespace {

// The wait ends when a key, a control event or a signal comes, and only then.
constexpr int key_wait_without_limit = -1;

}  // namespace

// ---------------------------------------------------------------- keyboard

bool KeyboardKeys::key_waiting() {
  if (!held_key_) held_key_ = platform_.next_key();
  return held_key_.has_value();
}

// The break check comes before every look for a key, so a pending break
// ends the program with the keys typed ahead still unread. What was drawn
// so far is shown once, when the wait begins.
NextKey KeyboardKeys::next_key(CursorShape shape) {
  console_.screen().set_cursor_shape(shape);
  bool shown = false;
  for (;;) {
    runtime_.break_check();
    if (key_waiting()) break;
    if (!shown) {
      console_.flush();
      shown = true;
    }
    platform_.wait_for_key(key_wait_without_limit);
  }
  console_.screen().set_cursor_shape(CursorShape::hidden);
  const Key key = *held_key_;
  held_key_.reset();
  return {classify_key(key)};
}

// ---------------------------------------------------------------- redirected input

namespace {

// The bytes of `word` that are not plain input bytes (below 32, or 254),
// each marked by its top bit; the first marked byte is the first such byte,
// and none is marked when all eight are plain.
std::uint64_t stop_marks(std::uint64_t word) {
  return byte_words::below_32_marks(word) | byte_words::equal_marks_from_first(word, 254);
}

}  // namespace

// One search for the first byte that is not plain (the carriage return of
// the entry), sixteen and then eight bytes at a time.
const std::uint8_t* InputKeys::plain_end(const std::uint8_t* from) const {
  const std::uint8_t* const end = bytes_.data() + size_;
  const std::uint8_t* plain = from;
  // Sixteen at a time, which hold most entries whole: the place of the
  // first stop among them comes from their marks at once.
  if constexpr (byte_words::native_lanes) {
    for (; end - plain >= 16; plain += 16) {
      const int stop = byte_words::first_lane((byte_words::load_lanes(plain) < byte_words::lanes_of(32)) |
                                              (byte_words::load_lanes(plain) == byte_words::lanes_of(254)));
      if (stop != 16) return plain + stop;
    }
  }
  for (; end - plain >= 8; plain += 8) {
    if (const std::uint64_t stops = stop_marks(byte_words::load(plain))) {
      // The first marked byte is where the search ends. On a big-endian
      // machine the first byte is the highest, where the marks after a 254
      // may be wrong: the search goes on a byte at a time from the word.
      if constexpr (std::endian::native == std::endian::little) return plain + std::countr_zero(stops) / 8;
      break;
    }
  }
  while (plain != end && plain_input_byte(*plain)) ++plain;
  return plain;
}

// As next_key would hand them over one at a time.
std::span<const std::uint8_t> InputKeys::take_characters() {
  const std::uint8_t* const from = bytes_.data() + next_;
  const std::uint8_t* const plain = plain_end(from);
  next_ += static_cast<std::size_t>(plain - from);
  return {from, plain};
}

// A pipe may keep us waiting for its next bytes: what was written so far
// goes out first, and so does the screen. A file never waits: with the
// output redirected too, its blocks are read without a write between them,
// and what was written goes out only when the read ends the reading of the
// line (the end, a failure, a signal), so that a write that fails is found
// before the program ends, as it would be before a wait. A signal that breaks into the wait (the interrupt key, the
// end of the process) is acted on at once, and so is one that came while a
// block was read, so that an endless input still ends: the editor makes the
// break check, once the bytes read so far are in its line. The bytes of a
// block are taken without a break check between them. A read that fails is
// a device error (whatever the reason: EIO, EISDIR, EBADF); only the real
// end of the input is its end, never a read broken into with nothing read.
NextKey InputKeys::fill() {
  if (size_ != 0) byte_before_ = bytes_[size_ - 1];
  const bool flush_first = platform_.input_may_wait() || !console_.output_redirected();
  if (flush_first) console_.flush();
  const Platform::ReadResult read = platform_.read_input(bytes_.data(), read_ahead);
  if (!flush_first && (read.error != 0 || read.interrupted || read.count == 0)) console_.flush();
  if (read.error != 0) return {.ending_error = error_device_io};
  if (read.count != 0) {
    size_ = read.count;
    next_ = 0;
  }
  if (read.interrupted) return {.interrupted = true};
  if (read.count == 0) return {.ending_error = error_input_past_end};
  return {};
}

}  // namespace quilby

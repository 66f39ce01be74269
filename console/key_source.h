// Where the line editor's keys come from, each handed over as its action in
// the key table: the keyboard, with the wait for a key and the break check
// between polls, or a redirected standard input, read ahead in blocks,
// whose bytes stand for typed keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "console/console.h"
#include "console/host.h"
#include "console/key_table.h"
#include "platform/platform.h"

namespace quilby {

// What a key source hands over: the action of the next key; or, when a
// redirected input has no more, the error the program ends with (62 at the
// end of the input, a device error when it could not be read); or, when a
// signal or a key event broke into its read, no key: the editor makes the
// break check, with what was read so far in the line.
struct NextKey {
  KeyAction action{EditAction::discard, false, 0};
  int ending_error = 0;
  bool interrupted = false;
  friend constexpr bool operator==(const NextKey&, const NextKey&) = default;
};

class KeySource {
 public:
  virtual ~KeySource() = default;

  // Whether a further key is there already, so that typed-ahead characters
  // gather into one run. A redirected input always counts as typed ahead.
  virtual bool key_waiting() = 0;
  // The plain characters that stand next and can be taken without a wait,
  // as next_key would hand them over one at a time; often none.
  virtual std::span<const std::uint8_t> take_characters() = 0;
  // The next key, waited for with the cursor shown in `shape`.
  virtual NextKey next_key(CursorShape shape) = 0;
  // Takes the next key when it is a carriage return that stands there
  // already, which ends the line: a redirected input's. False, with nothing
  // taken, otherwise (and always for the keyboard). A source that can take
  // one gives characters that stand in a block of at least line_block bytes
  // from their start, so that a short line is copied as one such block.
  virtual bool take_line_end() { return false; }
  static constexpr std::size_t line_block = 32;
};

class KeyboardKeys final : public KeySource {
 public:
  KeyboardKeys(Console& console, Platform& platform, RuntimeServices& runtime)
      : console_(console), platform_(platform), runtime_(runtime) {}

  bool key_waiting() override;
  std::span<const std::uint8_t> take_characters() override { return {}; }
  NextKey next_key(CursorShape shape) override;

 private:
  Console& console_;
  Platform& platform_;
  RuntimeServices& runtime_;
  std::optional<Key> held_key_;  // taken from the keyboard to see whether one waits
};

class InputKeys final : public KeySource {
 public:
  InputKeys(Console& console, Platform& platform, InputLineEnds line_ends = InputLineEnds::carriage_return)
      : console_(console), platform_(platform), line_ends_(line_ends) {}

  bool key_waiting() override { return true; }
  std::span<const std::uint8_t> take_characters() override;
  // A carriage return ends a line with either kind of line ends; a line
  // feed after it is then passed over by the next key, as always.
  bool take_line_end() override {
    if (next_ == size_ || bytes_[next_] != '\r') return false;
    ++next_;
    return true;
  }
  // Read without a break check; the next statement makes it.
  NextKey next_key(CursorShape /*shape*/) override {
    if (next_ == size_) {
      if (const NextKey ended = fill(); ended.ending_error != 0 || ended.interrupted) return ended;
    }
    const std::uint8_t previous = next_ != 0 ? bytes_[next_ - 1] : byte_before_;
    return {classify_input_byte(bytes_[next_++], previous, line_ends_)};
  }

 private:
  // The rare way of next_key, kept out of it: the next block read. Returns
  // no key when bytes came, else the error the program ends with or the
  // interruption.
  [[gnu::noinline]] NextKey fill();
  // The first byte from `from` on that is not a plain character, or the
  // end of the bytes read.
  const std::uint8_t* plain_end(const std::uint8_t* from) const;

  Console& console_;
  Platform& platform_;
  // What ends a line, and the byte read before those in bytes_, which a
  // line feed at their start follows.
  InputLineEnds line_ends_;
  std::uint8_t byte_before_ = 0;
  // The bytes read ahead; they outlive a line. Left unset: only those
  // before size_ are read. A block is read into all but the last
  // line_block bytes, which are there so that the characters from any
  // place on stand in a block of line_block.
  static constexpr std::size_t read_ahead = 64 * 1024;
  std::array<std::uint8_t, read_ahead + line_block> bytes_;
  std::size_t size_ = 0;
  std::size_t next_ = 0;
};

// The key source of a run, made in place in one of the two: the redirected
// standard input when start-up found one, else the keyboard.
struct KeySources {
  KeySource& make(bool input_redirected, Console& console, Platform& platform, RuntimeServices& runtime,
                  InputLineEnds line_ends) {
    if (input_redirected) return input.emplace(console, platform, line_ends);
    return keyboard.emplace(console, platform, runtime);
  }

  std::optional<InputKeys> input;
  std::optional<KeyboardKeys> keyboard;
};

}  // namespace quilby

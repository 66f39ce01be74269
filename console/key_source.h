// Where the line editor's keys come from, each handed over as its action in
// the key table: the keyboard, with the wait for a key and the break check
// between polls, or a redirected standard input, read ahead in blocks,
// whose bytes stand for typed keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "console/console.h"
#include "console/host.h"
#include "console/key_table.h"
#include "platform/platform.h"

namespace quilby {

class KeySource {
 public:
  virtual ~KeySource() = default;

  // Whether a further key is there already, so that typed-ahead characters
  // gather into one run. A redirected input always counts as typed ahead.
  virtual bool key_waiting() = 0;
  // The plain characters that stand next and can be taken without a wait,
  // as next_action would hand them over one at a time; often none.
  virtual std::span<const std::uint8_t> take_characters() = 0;
  // The action of the next key, waited for with the cursor shown in
  // `shape`. None when a redirected input has come to its end.
  virtual std::optional<KeyAction> next_action(CursorShape shape) = 0;
};

class KeyboardKeys final : public KeySource {
 public:
  KeyboardKeys(Console& console, Platform& platform, RuntimeServices& runtime)
      : console_(console), platform_(platform), runtime_(runtime) {}

  bool key_waiting() override;
  std::span<const std::uint8_t> take_characters() override { return {}; }
  std::optional<KeyAction> next_action(CursorShape shape) override;

 private:
  Console& console_;
  Platform& platform_;
  RuntimeServices& runtime_;
  std::optional<Key> held_key_;  // taken from the keyboard to see whether one waits
};

class InputKeys final : public KeySource {
 public:
  InputKeys(Console& console, Platform& platform, RuntimeServices& runtime)
      : console_(console), platform_(platform), runtime_(runtime) {}

  bool key_waiting() override { return true; }
  std::span<const std::uint8_t> take_characters() override;
  // Read without a break check; the next statement makes it.
  std::optional<KeyAction> next_action(CursorShape /*shape*/) override {
    if (next_ == size_ && !fill()) return std::nullopt;
    return classify_input_byte(bytes_[next_++]);
  }

 private:
  // The rare way of next_action, kept out of it: the next block read.
  [[gnu::noinline]] bool fill();

  Console& console_;
  Platform& platform_;
  RuntimeServices& runtime_;
  // The bytes read ahead; they outlive a line.
  std::array<std::uint8_t, 64 * 1024> bytes_{};
  std::size_t size_ = 0;
  std::size_t next_ = 0;
};

// The keyboard, or the redirected standard input when start-up found one.
std::unique_ptr<KeySource> make_key_source(Console& console, Platform& platform, RuntimeServices& runtime);

}  // namespace quilby

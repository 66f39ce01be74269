// Turns the bytes that a terminal sends into key events and into the
// terminal's answers to our queries. It is pure: it owns no file descriptor
// and no clock. The reader pushes bytes in and asks for the next result; the
// reader alone decides when a lone ESC has waited long enough to be the Esc
// key.
//
//   push the bytes read (push takes what fits; drain with next() and push the
//   rest); call next() until it says empty or need_more; on need_more wait
//   about 30 ms for further bytes, and if none come call next_forced().
//
// Both encodings are understood at any time, so that nothing depends on
// whether the kitty keyboard protocol was switched on:
// - the kitty protocol: CSI code[:shifted[:base]] ; mods[:event] ; text u,
//   CSI 1 ; mods[:event] {A B C D E F H P Q R S}, CSI number ; mods[:event] ~;
// - xterm's modifyOtherKeys form CSI 27 ; mods ; code ~;
// - the xterm, VT220, Linux console and tmux sequences (SS3 forms, CSI [A to
//   CSI [E, CSI Z), the rxvt family's (SS3 a to d for Ctrl and CSI a to d
//   for Shift with the cursor keys, CSI number ending in $ ^ @), ESC before
//   a key as Alt, the erase character, control bytes and UTF-8 text;
// - before all these, the key strings of the terminal's own description
//   (key_strings.h), when it has one;
// - the terminal's answers: the kitty flags, the device attributes, the
//   cursor's colour (OSC 12, ended by BEL or ST).
//
// What is dropped, and what becomes KeyId::unknown:
// - A sequence that does not parse, or whose final byte names no key (focus
//   reports, cursor reports with unknown forms, replies we never ask for), is
//   dropped whole; so is invalid UTF-8 and a sequence longer than the buffer.
// - A key event that parses but names a key this program has no use for
//   (F13, Menu, a character that code page 437 lacks, Alt with a key that is
//   not a letter, digit, minus or equals) is KeyId::unknown with its
//   modifiers and press or release, so that the key hook and a wait for any
//   key still see every key. Super, Hyper, Meta and the level shift keys
//   alone are KeyId::other_modifier.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/key.h"
#include "platform/key_strings.h"

namespace quilby {

// An answer of the terminal to one of our queries.
struct TerminalReply {
  enum class Kind : std::uint8_t {
    kitty_flags,        // CSI ? flags u: the kitty protocol is there; value = its flags
    device_attributes,  // CSI ? ... c: value = the first parameter
    cursor_colour,      // OSC 12 ; colour: the cursor's colour, in `text`
  };
  static constexpr std::size_t text_capacity = 24;
  Kind kind = Kind::kitty_flags;
  int value = 0;
  std::array<char, text_capacity> text{};
  std::uint8_t text_length = 0;

  std::string_view text_view() const { return {text.data(), text_length}; }
};

struct Decoded {
  enum class Status : std::uint8_t {
    key,        // `event` holds a key press or release
    reply,      // `reply` holds a terminal's answer
    need_more,  // the bytes so far begin a sequence: wait briefly, then next_forced()
    empty,      // nothing buffered
  };
  Status status = Status::empty;
  KeyEvent event{};
  TerminalReply reply{};
};

class KeyDecoder {
 public:
  // The longest sequence kept; anything longer is garbage and is skipped up
  // to its final byte.
  static constexpr std::size_t capacity = 64;

  // `erase_character` is the terminal's erase setting: that byte is the
  // Backspace key. When it is not 127, a byte 127 is the Delete key.
  // `strings` are the key strings of the terminal's own description, read
  // before the built-in tables.
  explicit KeyDecoder(std::uint8_t erase_character = 127, const KeyStrings& strings = {});

  // Appends as many of the bytes as fit and returns how many it took. After
  // next() has answered need_more or empty there is room for at least one.
  [[nodiscard]] std::size_t push(const std::uint8_t* bytes, std::size_t count);

  // The next key or reply. Never returns need_more with a full buffer.
  Decoded next();

  // As next(), but the bytes waiting are taken as complete: a lone ESC is the
  // Esc key, ESC with one byte is Alt with that key, and a broken sequence is
  // dropped. Call it when no byte has followed for a while.
  Decoded next_forced();

  std::size_t buffered() const { return end_ - start_; }

 private:
  void skip_overlong_sequence();

  std::array<std::uint8_t, capacity> buffer_{};
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool skipping_ = false;  // inside a sequence too long for the buffer
  KeyStrings strings_;
  std::uint8_t backspace_byte_;
};

}  // namespace quilby

// The terminal's own description: its compiled terminfo entry, found where
// the system keeps them and read in place. Only the string capabilities are
// read, the standard ones by their number and the extended ones by their
// name; the key strings of the keyboard come from these (terminfo_keys.h).
//
// The format is the one of term(5): a header of six 16-bit little-endian
// numbers (the magic, the sizes of the names, the booleans, the numbers,
// the string offsets and the string table), then those parts, numbers of
// 16 bits (magic 0432) or of 32 bits (magic 01036); then, optionally, the
// extended part: five counts, its booleans, numbers and string offsets, the
// offsets of its names, and one table holding the string values and then
// the names. Every count and offset is checked against the file: a file
// that does not hold together is no entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include "platform/byte_string.h"
#include <string_view>

namespace quilby::terminfo {

// The largest entry read: the limit of the extended format. Real entries
// are a few kilobytes.
inline constexpr std::size_t largest_entry = 32768;

class Entry {
 public:
  // The entry in `file`, whose bytes the caller keeps while the entry is
  // used; nothing when they are not a compiled entry.
  static std::optional<Entry> parse(std::string_view file);

  // The standard string capability of number `index` (the order of
  // <term.h>: 59 key_dc, 76 key_home, ...): nothing when absent or
  // cancelled.
  std::optional<std::string_view> string(std::size_t index) const;
  // The extended string capability `name` (kLFT5, kEND5, ...).
  std::optional<std::string_view> extended_string(std::string_view name) const;

 private:
  struct Table {
    std::size_t offsets = 0;  // where the 16-bit offsets begin
    std::size_t count = 0;
    std::size_t text = 0;     // where the table they point into begins
    std::size_t text_size = 0;
  };
  std::optional<std::string_view> text_at(const Table& table, std::size_t index,
                                          std::size_t base = 0) const;

  std::string_view file_;
  Table strings_;
  Table extended_values_;
  Table extended_names_;  // offsets of every extended name: booleans, numbers, then strings
  std::size_t extended_booleans_and_numbers_ = 0;
  std::size_t extended_names_base_ = 0;  // the names follow the last value in the table
};

// Whether `name` may be looked up at all: the value of $TERM comes from
// outside, so a name that could leave the directories searched (a '/', a
// leading '.'), an empty or overlong one, or one with a control byte is
// refused.
bool usable_terminal_name(std::string_view name);

// Where the entries are looked for, in order: $TERMINFO, ~/.terminfo,
// each directory of $TERMINFO_DIRS, then /etc/terminfo, /lib/terminfo and
// /usr/share/terminfo. Null or empty values are left out.
struct Places {
  const char* terminfo = nullptr;
  const char* home = nullptr;
  const char* terminfo_dirs = nullptr;
};

// The places of this process's environment.
Places environment_places();

// The bytes of the first entry named `name` found in `places`, in each
// directory under its first letter (s/st-256color) or that letter's two
// hexadecimal digits (73/st-256color); empty when there is none, when the
// name is not usable, or when the file is not a regular file of at most
// largest_entry bytes.
ByteString read_entry(std::string_view name, const Places& places);

}  // namespace quilby::terminfo

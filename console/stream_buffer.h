// The buffer in front of a redirected standard output, and the one in front
// of the printer. Bytes are gathered and written in large blocks; each
// stretch of bytes remembers the program's call that wrote it, so that a
// failed write is reported at the call whose output was lost first.
#pragma once

#include <array>
#include "console/bit_cast.h"
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <optional>

#include "console/byte_words.h"
#include "console/host.h"
#include "platform/platform.h"

namespace quilby {

class StreamBuffer {
 public:
  // Written out in blocks of this size: fewer writes, whose cost on a file
  // is more than their bytes', for the pages of a quarter of a megabyte,
  // touched only when the output reaches them.
  static constexpr std::size_t capacity = 256 * 1024;

  struct Failure {
    int error = 0;  // errno of the failed write; 0 when it was refused without one
    CodeLocation where;
  };

  enum class Device : bool { output, printer };

  explicit StreamBuffer(Platform& platform, Device device = Device::output)
      : platform_(platform), device_(device) {}

  // The bytes put from now on belong to the call at `where`. When the
  // record of calls is full, the buffer is written out first, which may
  // fail. Every call gets its mark, without a look at the one before: a
  // mark costs less than that look, and a failure's report takes the last
  // mark at or before the first byte lost.
  std::optional<Failure> locate(CodeLocation where) {
    current_ = where;
    // A few marks are made per entry; when they run out, writing the buffer
    // early keeps every byte attributed to its call.
    if (mark_count_ == mark_capacity) [[unlikely]] return flush();
    marks_[mark_count_++] = {size_, std::bit_cast<std::uint64_t>(where)};
    return std::nullopt;
  }

  bool full() const { return size_ == capacity; }
  bool empty() const { return size_ == 0; }
  // Room for one byte must be made with flush() first when full().
  void put(std::uint8_t byte) { bytes_[size_++] = byte; }
  std::size_t room() const { return capacity - size_; }
  std::size_t size() const { return size_; }
  // Appends `count` bytes, which must fit. A text of up to 32 bytes is two
  // copies that may overlap, without a call.
  [[gnu::always_inline]] void append(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t* const out = bytes_.data() + size_;
    if (count <= byte_words::short_run_limit) {
      byte_words::copy_short_run(out, bytes, count);
    } else if (count <= 32) {
      byte_words::copy_run_ends<byte_words::Block16>(out, bytes, count);
    } else {
      std::memcpy(out, bytes, count);
    }
    size_ += count;
  }
  // Appends the first `count` bytes of a block of `Size` (16 unless named),
  // copied whole: there must be room for all of it.
  template <std::size_t Size = 16>
  void append_from_block(const std::uint8_t* block, std::size_t count) {
    std::memcpy(bytes_.data() + size_, block, Size);
    size_ += count;
  }
  // Appends the bytes from `bytes` on up to the first that `plain_byte`
  // refuses, at most `count` of them, which must fit; returns how many were
  // appended. `refused_lanes` marks the lanes of sixteen bytes that it
  // refuses, and `plain_word` says at once whether it takes each of the
  // eight bytes of a word.
  template <class RefusedLanes, class PlainWord, class PlainByte>
  std::size_t append_plain(const std::uint8_t* bytes, std::size_t count, RefusedLanes refused_lanes,
                           PlainWord plain_word, PlainByte plain_byte) {
    std::uint8_t* const out = bytes_.data() + size_;
    // Sixteen and then eight bytes at a time while all of them are plain;
    // a long run is copied once it is found.
    std::size_t plain = static_cast<std::size_t>(byte_words::skip_lanes(bytes, bytes + count, refused_lanes) - bytes);
    if (plain != 0) std::memcpy(out, bytes, plain);
    for (; plain + 8 <= count; plain += 8) {
      const std::uint64_t word = byte_words::load(bytes + plain);
      if (!plain_word(word)) break;
      byte_words::store(out + plain, word);
    }
    // The rest of a run of a word or more: its last eight bytes, which
    // overlap those before them.
    if (count >= 8 && plain < count && plain + 8 > count) {
      const std::uint64_t word = byte_words::load(bytes + count - 8);
      if (plain_word(word)) {
        byte_words::store(out + count - 8, word);
        plain = count;
      }
    }
    // A run of four to seven bytes: its first four and its last four, looked
    // at as one word.
    if (count >= 4 && count < 8) {
      const auto first = byte_words::load<std::uint32_t>(bytes);
      const auto last = byte_words::load<std::uint32_t>(bytes + count - 4);
      if (plain_word(first | std::uint64_t{last} << 32)) {
        byte_words::store<std::uint32_t>(out, first);
        byte_words::store<std::uint32_t>(out + count - 4, last);
        size_ += count;
        return count;
      }
    }
    for (; plain < count && plain_byte(bytes[plain]); ++plain) out[plain] = bytes[plain];
    size_ += plain;
    return plain;
  }
  // The same for the bytes of `text` up to its first byte below 32.
  std::size_t append_plain(std::string_view text) {
    return append_plain(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
        [](byte_words::Lanes16 lanes) { return lanes < byte_words::lanes_of(32); },
        [](std::uint64_t word) { return byte_words::none_below_32(word); }, [](std::uint8_t c) { return c >= 32; });
  }

  // Writes everything out. On a failure the unwritten bytes are dropped and
  // the failure names the call of the first byte lost. When a signal or a
  // key event broke into the write, the bytes not written stay, with their
  // calls, and empty() is false.
  std::optional<Failure> flush();
  // Drops what is left (the program ends on a signal).
  void discard() {
    size_ = 0;
    mark_count_ = 0;
    first_ = current_;
  }

 private:
  // The call is held as the word of its eight bytes, without the defaults
  // of a CodeLocation: the array of marks is then left unset like the
  // bytes, where those defaults would write every one of its pages at start.
  struct Mark {
    std::size_t start;
    std::uint64_t call;
    CodeLocation where() const { return std::bit_cast<CodeLocation>(call); }
  };
  // A few marks per entry, for a buffer full of entries (a mark for every
  // 21 bytes or more), so that the buffer is written out when its bytes,
  // not its marks, run out: their pages too are touched only when used.
  static constexpr std::size_t mark_capacity = 12288;

  void keep_from(std::size_t written);

  // The fields set at start come first, on one page, ahead of the arrays.
  Platform& platform_;
  Device device_;
  std::size_t size_ = 0;
  std::size_t mark_count_ = 0;
  CodeLocation first_;  // the call of the bytes before the first mark
  CodeLocation current_;
  // Left unset: only the bytes before size_ are ever read, and a page is
  // touched first when output reaches it.
  std::array<std::uint8_t, capacity> bytes_;
  std::array<Mark, mark_capacity> marks_;  // unset past mark_count_
};

}  // namespace quilby

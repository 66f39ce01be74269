// A key source that plays a script, for tests and the fuzzer: keys come in
// groups, one group at each wait for a key, every key of a group waiting at
// once as if typed ahead. Each wait keeps what the user would see then: the
// grid with the cursor on its cell, in the shape the editor asked for.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

#include "console/console.h"
#include "console/key_source.h"
#include "platform/key.h"

namespace quilby::testing {

// Thrown when the editor waits for a key that the script does not hold.
struct ScriptRanOut : std::runtime_error {
  ScriptRanOut() : std::runtime_error("the editor waits for a key the script does not give") {}
};

class ScriptedKeys final : public KeySource {
 public:
  explicit ScriptedKeys(Console& console) : console_(console) {}

  // A group of keys that comes at a wait, after the groups added before.
  void add_group(std::vector<Key> keys) { groups_.push_back(std::move(keys)); }
  // A key waiting from now on, as one pressed while the editor works.
  void press(Key key) { waiting_.push_back(key); }

  // At every wait, with the frame shown then; it may press keys.
  std::function<void(const ScreenGrid& frame)> on_wait;
  // The frame of every wait, when keep_frames is set.
  bool keep_frames = true;
  std::vector<ScreenGrid> frames;

  bool key_waiting() override { return !waiting_.empty(); }
  std::span<const std::uint8_t> take_characters() override { return {}; }
  NextKey next_key(CursorShape shape) override {
    if (waiting_.empty()) wait(shape);
    const Key key = waiting_.front();
    waiting_.pop_front();
    return {classify_key(key)};
  }

 private:
  void wait(CursorShape shape) {
    console_.screen().set_cursor_shape(shape);
    const ScreenGrid& frame = console_.screen().frame();
    if (keep_frames) frames.push_back(frame);
    if (on_wait) on_wait(frame);
    console_.screen().set_cursor_shape(CursorShape::hidden);
    if (waiting_.empty() && next_group_ < groups_.size()) {
      for (const Key& key : groups_[next_group_]) waiting_.push_back(key);
      ++next_group_;
    }
    if (waiting_.empty()) throw ScriptRanOut();
  }

  Console& console_;
  std::vector<std::vector<Key>> groups_;
  std::size_t next_group_ = 0;
  std::deque<Key> waiting_;
};

}  // namespace quilby::testing

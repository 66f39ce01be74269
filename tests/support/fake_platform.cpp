/*
 * Key events pass through the hook into a queue that next_key drains, while reads and writes work
 * on strings held in the object. Scripted interruptions are checked before the normal transfer and
 * used up one at a time. Waiting with an empty queue hands control to on_idle, which can supply
 * what the program needs next.
 */
#include "support/fake_platform.h"

#include <algorithm>

namespace quilby {

void FakePlatform::deliver(KeyEvent event) {
  const bool swallowed = hook_ != nullptr && hook_->on_key(event);
  // The hook sees releases too, but only a press it leaves alone can be queued.
  if (!swallowed && event.pressed && reaches_keyboard_buffer(event.key)) keys_.push_back(event.key);
}

void FakePlatform::press(Key key) { deliver({key, true}); }
void FakePlatform::release(Key key) { deliver({key, false}); }

void FakePlatform::type(std::string_view text) {
  for (char c : text) {
    const Key key = character_key(static_cast<std::uint8_t>(c));
    press(key);
    release(key);
  }
}

bool FakePlatform::show(const ScreenGrid& grid) {
  ++shows;
  if (keep_shown) shown.push_back(grid);
  return true;
}

std::optional<Key> FakePlatform::next_key() {
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  idle_rounds_ = 0;
  return key;
}

void FakePlatform::wait_for_key(int /*milliseconds*/) {
  if (!keys_.empty()) return;
  // Taking a key resets the count, so an on_idle that never queues one throws on the 1001st empty
  // wait instead of looping forever.
  if (!on_idle || ++idle_rounds_ > 1000) throw KeyboardStarved();
  on_idle();
}

Platform::ReadResult FakePlatform::read_input(std::uint8_t* buffer, std::size_t capacity) {
  // A chunk may step past an offset, hence >=: with chunks of 4 and offset 2, the break comes at
  // the second read.
  if (!input_interruptions.empty() && input_read >= input_interruptions.front()) {
    input_interruptions.pop_front();
    if (on_interrupted_read) on_interrupted_read();
    return {0, true};
  }
  const std::size_t count = std::min({capacity, input_chunk, input.size() - input_read});
  std::copy_n(input.data() + input_read, count, reinterpret_cast<char*>(buffer));
  input_read += count;
  return {count, false};
}

WriteResult FakePlatform::write_output(const std::uint8_t* bytes, std::size_t count) {
  if (!output_interruptions.empty()) {
    const std::size_t taken = std::min(count, output_interruptions.front());
    output_interruptions.pop_front();
    output.append(reinterpret_cast<const char*>(bytes), taken);
    return {taken, 0, taken < count};
  }
  // The inner min keeps the unsigned subtraction from wrapping when output already exceeds the
  // limit.
  const std::size_t room = output_limit - std::min(output_limit, output.size());
  const std::size_t written = std::min(count, room);
  output.append(reinterpret_cast<const char*>(bytes), written);
  return {written, written < count ? output_error : 0};
}

WriteResult FakePlatform::write_printer(const std::uint8_t* bytes, std::size_t count) {
  if (printer_error != 0) return {0, printer_error};
  printer.append(reinterpret_cast<const char*>(bytes), count);
  return {count, 0};
}

std::optional<std::string_view> FakePlatform::environment(std::string_view name_and_equals) const {
  for (const std::string& entry : environment_entries) {
    if (entry.starts_with(name_and_equals)) {
      // The view points into the stored entry, so it lasts only while that entry is unchanged.
      return std::string_view(entry).substr(name_and_equals.size());
    }
  }
  return std::nullopt;
}

}  // namespace quilby

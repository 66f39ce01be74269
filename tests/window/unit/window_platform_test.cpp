#include "platform/window/window_platform.h"

#include <gtest/gtest.h>

#include <csignal>

#include <chrono>
#include <thread>
#include <vector>

namespace quilby::window {
namespace {

using namespace std::chrono_literals;

// A key hook that swallows one character and records every event it sees,
// on the event thread.
class RecordingHook final : public KeyHook {
 public:
  bool on_key(const KeyEvent& event) override {
    seen.push_back(event);
    return event.key.id == KeyId::character && event.key.code == '!';
  }
  void on_break_signal() override {}
  void on_end_signal(int signal_number) override { end_signal = signal_number; }

  std::vector<KeyEvent> seen;
  int end_signal = 0;
};

// Every press and release goes through the hook on the event thread; the
// keys it passes on reach the program's thread in order, without the
// swallowed ones, the releases or the modifier keys alone, and the
// program's waits wake for them.
TEST(WindowPlatform, KeysThroughTheHookInOrder) {
  WindowPlatform platform(0);
  RecordingHook hook;
  platform.set_key_hook(&hook);
  constexpr int rounds = 2000;
  std::thread events([&] {
    for (int i = 0; i < rounds; ++i) {
      const Key key = character_key(static_cast<std::uint8_t>(i % 3 == 0 ? '!' : 'a' + i % 26));
      platform.deliver({named_key(KeyId::left_shift), true});
      platform.deliver({key, true});
      platform.deliver({key, false});
      platform.deliver({named_key(KeyId::left_shift), false});
      // The ring holds a typed line: give the program time to take keys.
      if (i % 64 == 0) std::this_thread::sleep_for(1ms);
    }
  });
  std::vector<std::uint8_t> taken;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (taken.size() < static_cast<std::size_t>(rounds - (rounds + 2) / 3) && std::chrono::steady_clock::now() < deadline) {
    platform.wait_for_key(1000);
    while (const auto key = platform.next_key()) taken.push_back(key->code);
  }
  events.join();
  while (const auto key = platform.next_key()) taken.push_back(key->code);

  std::vector<std::uint8_t> expected;
  for (int i = 0; i < rounds; ++i) {
    if (i % 3 != 0) expected.push_back(static_cast<std::uint8_t>('a' + i % 26));
  }
  EXPECT_EQ(taken, expected);
  ASSERT_EQ(hook.seen.size(), static_cast<std::size_t>(rounds * 4));
  EXPECT_FALSE(hook.seen[2].pressed);
  EXPECT_EQ(hook.seen[3].key, named_key(KeyId::left_shift));
}

// A key event that came before the program began to wait still ends the
// wait (a swallowed key may have raised a control event), as a byte left in
// a pipe would; the wait takes it, and the next one sleeps again.
TEST(WindowPlatform, AnEventBeforeTheWaitEndsIt) {
  WindowPlatform platform(0);
  RecordingHook hook;
  platform.set_key_hook(&hook);
  platform.deliver({character_key('!'), true});  // swallowed
  const auto start = std::chrono::steady_clock::now();
  platform.wait_for_key(30'000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << "the wait missed the event";
  EXPECT_FALSE(platform.next_key().has_value());
  platform.deliver({character_key('q'), false});  // a release: woken, nothing buffered
  platform.wait_for_key(30'000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_FALSE(platform.next_key().has_value());
}

// Closing the window is a hang-up for the program.
TEST(WindowPlatform, ClosingTheWindowIsAHangUp) {
  WindowPlatform platform(0);
  RecordingHook hook;
  platform.set_key_hook(&hook);
  platform.window_closed();
  EXPECT_EQ(hook.end_signal, SIGHUP);
}

}  // namespace
}  // namespace quilby::window

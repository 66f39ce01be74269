#include "platform/window/window_platform.h"

#include <gtest/gtest.h>

#include "platform/posix/io.h"
#include "support/process_state.h"

#include <unistd.h>

#include <csignal>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace quilby::window {
namespace {

using namespace std::chrono_literals;

// Whether a thread of the test sleeps in poll, where the platform's waits
// sleep.
bool waits(pid_t thread) { return testing::sleeps_in_poll(::getpid(), thread); }

// A key hook that swallows one character, and every key while "paused",
// and records every event it sees, on the event thread.
class RecordingHook final : public KeyHook {
 public:
  bool on_key(const KeyEvent& event) override {
    seen.push_back(event);
    return paused || (event.key.id == KeyId::character && event.key.code == '!');
  }
  void on_break_signal() override {}
  void on_end_signal(int signal_number) override { end_signal = signal_number; }
  void on_platform_event() override {}
  void on_keyboard_failure() override {}
  bool swallows_every_key() const override { return paused; }

  std::vector<KeyEvent> seen;
  int end_signal = 0;
  bool paused = false;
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
  std::atomic<std::size_t> taken_so_far{0};
  std::thread events([&] {
    std::size_t passed = 0;
    for (int i = 0; i < rounds; ++i) {
      const Key key = character_key(static_cast<std::uint8_t>(i % 3 == 0 ? '!' : 'a' + i % 26));
      platform.deliver({named_key(KeyId::left_shift), true});
      platform.deliver({key, true});
      platform.deliver({key, false});
      platform.deliver({named_key(KeyId::left_shift), false});
      if (i % 3 != 0) ++passed;
      // The ring holds a typed line: the program takes the keys so far
      // before more come.
      if (i % 64 == 0) testing::eventually([&] { return taken_so_far.load() >= passed; });
    }
  });
  std::vector<std::uint8_t> taken;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (taken.size() < static_cast<std::size_t>(rounds - (rounds + 2) / 3) && std::chrono::steady_clock::now() < deadline) {
    platform.wait_for_key(1000);
    while (const auto key = platform.next_key()) taken.push_back(key->code);
    taken_so_far.store(taken.size());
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

// Runs `wait`, which must end at once without sleeping: a watcher that sees
// it sleep in its poll counts that as a miss and wakes it.
template <typename Wait>
bool ends_at_once(Wait wait) {
  const pid_t waiting = ::gettid();
  std::atomic<bool> done{false};
  std::atomic<bool> slept{false};
  std::thread watcher([&] {
    testing::eventually([&] { return done.load() || waits(waiting); });
    if (!done.load()) {
      slept.store(true);
      io::wake();
    }
  });
  wait();
  done.store(true);
  watcher.join();
  return !slept.load();
}

// A key event that came before the program began to wait still ends the
// wait (a swallowed key may have raised a control event), as a byte left in
// a pipe would; the wait takes it, and the next one sleeps again.
TEST(WindowPlatform, AnEventBeforeTheWaitEndsIt) {
  WindowPlatform platform(0);
  RecordingHook hook;
  platform.set_key_hook(&hook);
  platform.deliver({character_key('!'), true});  // swallowed
  EXPECT_TRUE(ends_at_once([&] { platform.wait_for_key(30'000); })) << "the wait missed the event";
  EXPECT_FALSE(platform.next_key().has_value());
  platform.deliver({character_key('q'), false});  // a release: woken, nothing buffered
  EXPECT_TRUE(ends_at_once([&] { platform.wait_for_key(30'000); })) << "the wait missed the release";
  EXPECT_FALSE(platform.next_key().has_value());
}

// A paste larger than the keyboard buffer loses nothing: the keys that do
// not fit are held, unseen by the hook (which sees them as the keyboard
// gives them, in order), until the program has made room; discarding the
// keys typed ahead drops the held ones too.
TEST(WindowPlatform, KeysBeyondAFullBufferAreHeldNotLost) {
  WindowPlatform platform(0);
  RecordingHook hook;
  platform.set_key_hook(&hook);
  constexpr int typed = 600;
  for (int i = 0; i < typed; ++i) {
    platform.deliver({character_key(static_cast<std::uint8_t>('a' + i % 26)), true});
  }
  // The hook saw what fits and the first key that did not.
  EXPECT_EQ(hook.seen.size(), 257u);
  std::vector<std::uint8_t> taken;
  while (taken.size() < static_cast<std::size_t>(typed)) {
    const auto key = platform.next_key();
    if (key) {
      taken.push_back(key->code);
      continue;
    }
    // The event loop's part, once the program made room.
    platform.deliver_held();
    const auto held = platform.next_key();
    ASSERT_TRUE(held.has_value()) << "the held keys were lost after " << taken.size();
    taken.push_back(held->code);
  }
  for (int i = 0; i < typed; ++i) ASSERT_EQ(taken[static_cast<std::size_t>(i)], 'a' + i % 26) << i;
  EXPECT_EQ(hook.seen.size(), static_cast<std::size_t>(typed));

  for (int i = 0; i < typed; ++i) platform.deliver({character_key('x'), true});
  platform.discard_keys();
  platform.deliver_held();
  EXPECT_FALSE(platform.next_key().has_value());
  platform.deliver({character_key('y'), true});
  EXPECT_EQ(platform.next_key(), character_key('y'));
}

// While paused the hook sees each key as it comes, past the keys held for
// a full buffer: the key that resumes the program never waits behind them.
// The held keys stay held, in order, for when the program makes room.
TEST(WindowPlatform, WhilePausedTheHookSeesEachKeyPastTheHeldOnes) {
  WindowPlatform platform(0);
  RecordingHook hook;
  platform.set_key_hook(&hook);
  for (int i = 0; i < 300; ++i) platform.deliver({character_key('a'), true});
  const std::size_t seen = hook.seen.size();
  hook.paused = true;
  platform.deliver({character_key('r'), true});  // the key that resumes
  ASSERT_EQ(hook.seen.size(), seen + 1);
  EXPECT_EQ(hook.seen.back().key, character_key('r'));
  hook.paused = false;
  std::size_t taken = 0;
  for (int round = 0; taken < 300 && round < 1000; ++round) {
    while (const auto key = platform.next_key()) {
      EXPECT_EQ(key->code, 'a');
      ++taken;
    }
    platform.deliver_held();  // the event loop's part, once there is room
  }
  EXPECT_EQ(taken, 300u);
}

// Runs `wait` while another thread, once the wait sleeps, makes `event`; a
// wait that misses it, seen to have woken and to sleep again in its poll,
// fails and is woken.
template <typename Wait, typename Event>
void expect_woken(Wait wait, Event event) {
  io::drain_wake();  // what came before is not what is tested
  const pid_t waiting = ::gettid();
  std::atomic<bool> woken{false};
  std::thread events([&] {
    // (Once an end signal came, no wait sleeps: it ends at once.)
    EXPECT_TRUE(testing::eventually([&] { return woken.load() || waits(waiting); }));
    const long slept = testing::sleeps_so_far(::getpid(), waiting);
    event();
    testing::eventually([&] {
      return woken.load() || (testing::sleeps_so_far(::getpid(), waiting) > slept && waits(waiting));
    });
    if (!woken.load()) {
      ADD_FAILURE() << "the wait missed the event";
      io::wake();
    }
  });
  wait();
  woken.store(true);
  events.join();
}

// A wait with no limit ends on a key event, on a control event raised by a
// swallowed key and on a signal the program acts on; the pause's wait ends
// on those too, keys waiting or not. The end signal comes last: from it on
// no wait waits.
TEST(WindowPlatform, WaitsWithNoLimitWakeOnEveryEvent) {
  struct Case {
    const char* name;
    bool pause_wait;
    void (*event)(WindowPlatform&);
  };
  const Case cases[] = {
      {"a key", false, [](WindowPlatform& p) { p.deliver({character_key('a'), true}); }},
      {"a swallowed key", false, [](WindowPlatform& p) { p.deliver({character_key('!'), true}); }},
      {"a release", true, [](WindowPlatform& p) { p.deliver({character_key('a'), false}); }},
      {"an interrupt signal", false, [](WindowPlatform&) { std::raise(SIGINT); }},
      {"a terminate signal", true, [](WindowPlatform&) { std::raise(SIGTERM); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowPlatform platform(0);
    RecordingHook hook;
    platform.set_key_hook(&hook);
    // Keys waiting do not end the pause's wait.
    if (c.pause_wait) platform.deliver({character_key('k'), true});
    expect_woken(
        [&] {
          if (c.pause_wait) {
            platform.wait_for_control_event();
          } else {
            platform.wait_for_key(-1);
          }
        },
        [&] { c.event(platform); });
    while (platform.next_key()) {
    }
  }
}

// Closing the window is a hang-up for the program, and ends its wait.
TEST(WindowPlatform, ClosingTheWindowIsAHangUp) {
  WindowPlatform platform(0);
  RecordingHook hook;
  platform.set_key_hook(&hook);
  expect_woken([&] { platform.wait_for_control_event(); }, [&] { platform.window_closed(); });
  EXPECT_EQ(hook.end_signal, SIGHUP);
}

}  // namespace
}  // namespace quilby::window

// The page's platform without the page: keys through the hook and the ring
// in order, keys held while the ring is full and the hook's view of them
// while paused, the program's waits and their wake-ups, the frames, the
// text before the take-over, the printer and the environment.
#include "platform/web/web_platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace quilby::web {
namespace {

// Swallows the keys it is told to, and all of them while "paused".
class RecordingHook final : public KeyHook {
 public:
  bool on_key(const KeyEvent& event) override {
    seen.push_back(event);
    return paused || (event.key.id == KeyId::character && event.key.code == swallowed);
  }
  void on_break_signal() override {}
  void on_end_signal(int) override {}
  void on_platform_event() override {}
  void on_keyboard_failure() override {}
  bool swallows_every_key() const override { return paused; }

  std::vector<KeyEvent> seen;
  std::uint8_t swallowed = 0;
  bool paused = false;
};

KeyEvent press(std::uint8_t code) { return {character_key(code), true}; }

// The platform with the recording hook in place.
class WebPlatformTest : public ::testing::Test {
 protected:
  WebPlatformTest() { platform.set_key_hook(&hook); }
  WebPlatform platform;
  RecordingHook hook;
};

std::string drain(WebPlatform& platform) {
  std::string keys;
  while (const auto key = platform.next_key()) keys += static_cast<char>(key->code);
  return keys;
}

TEST_F(WebPlatformTest, KeysThroughTheHookAndTheRingInOrder) {
  hook.swallowed = 'x';
  platform.deliver(press('a'));
  platform.deliver({character_key('a'), false});          // a release
  platform.deliver(press('x'));                           // swallowed
  platform.deliver({named_key(KeyId::left_shift), true});  // a modifier alone
  platform.deliver(press('b'));
  EXPECT_EQ(hook.seen.size(), 5u);
  EXPECT_EQ(drain(platform), "ab");
}

TEST_F(WebPlatformTest, AFullRingHoldsTheKeysUnseenUntilThereIsRoom) {
  std::string typed;
  for (int i = 0; i < 300; ++i) {
    typed += static_cast<char>('a' + i % 26);
    platform.deliver(press(static_cast<std::uint8_t>(typed.back())));
  }
  EXPECT_LT(hook.seen.size(), 300u);  // the held keys are not seen yet
  std::string read;
  while (read.size() < typed.size()) {
    const std::string some = drain(platform);
    ASSERT_FALSE(some.empty());
    read += some;
    platform.deliver_held();  // the page's next frame
  }
  EXPECT_EQ(read, typed);
  EXPECT_EQ(hook.seen.size(), 300u);  // each key seen once
}

TEST_F(WebPlatformTest, WhilePausedTheHookSeesEachKeyPastTheHeldOnes) {
  for (int i = 0; i < 300; ++i) platform.deliver(press('a'));
  const std::size_t seen = hook.seen.size();
  hook.paused = true;
  platform.deliver(press('r'));  // the key that resumes
  ASSERT_EQ(hook.seen.size(), seen + 1);
  EXPECT_EQ(hook.seen.back().key, character_key('r'));
}

TEST_F(WebPlatformTest, AWakeUpBeforeAWaitEndsIt) {
  hook.swallowed = 'x';
  // A swallowed key (a control key) leaves no key, only the wake-up: the
  // waits after it come back (a wait that missed it would never end).
  platform.deliver(press('x'));
  platform.wait_for_control_event();
  platform.deliver(press('x'));
  platform.wait_for_key(-1);
  EXPECT_FALSE(platform.next_key());
}

TEST_F(WebPlatformTest, AWaitEndsWithAKeyFromTheBrowsersThread) {
  std::thread browser([&] {
    while (platform.waiting() != WebPlatform::Waiting::key) std::this_thread::yield();
    platform.deliver(press('k'));
  });
  std::optional<Key> key;
  while (!(key = platform.next_key())) platform.wait_for_key(-1);
  browser.join();
  EXPECT_EQ(*key, character_key('k'));
}

TEST(WebPlatform, FramesAndTheTextBeforeTheTakeOver) {
  WebPlatform platform;
  ScreenGrid grid;
  std::uint64_t number = 0;
  EXPECT_FALSE(platform.take_frame(grid, number));
  // The text is drawn, and its write waits until the page drew it.
  std::atomic<bool> written{false};
  std::thread program([&] {
    const std::string text = "soft\r\n";
    const auto result = platform.write_output(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    EXPECT_EQ(result.written, text.size());
    written = true;
  });
  while (!platform.take_frame(grid, number)) std::this_thread::yield();
  EXPECT_EQ(grid.at(1, 1).character, 's');
  EXPECT_EQ(grid.at(1, 4).character, 't');
  EXPECT_EQ(grid.cursor_row, 2);
  platform.frame_drawn(number);
  program.join();
  EXPECT_TRUE(written);
  // Once the console is taken over there is no stream: nothing is drawn.
  platform.take_over_console();
  EXPECT_EQ(platform.write_output(reinterpret_cast<const std::uint8_t*>("x"), 1).written, 1u);
  EXPECT_FALSE(platform.take_frame(grid, number));
  ScreenGrid shown;
  shown.at(3, 3).character = 'q';
  platform.show(shown);
  ASSERT_TRUE(platform.take_frame(grid, number));
  EXPECT_EQ(grid.at(3, 3).character, 'q');
}

TEST(WebPlatform, ThePrinterKeepsWhatItCanHoldAndIsFullBeyond) {
  WebPlatform platform;
  const std::vector<std::uint8_t> line = {'2', '.', '5', '\r'};
  EXPECT_EQ(platform.write_printer(line.data(), line.size()).written, 4u);
  EXPECT_EQ(platform.printer_bytes(), line);
  EXPECT_EQ(platform.printer_bytes(1), std::vector<std::uint8_t>(line.begin() + 1, line.end()));
  EXPECT_TRUE(platform.printer_bytes(4).empty());
  EXPECT_TRUE(platform.printer_bytes(5).empty());
  std::vector<std::uint8_t> page(1u << 20, 'p');
  WriteResult result;
  for (int i = 0; i < 5 && result.error == 0; ++i) result = platform.write_printer(page.data(), page.size());
  EXPECT_EQ(result.error, ENOSPC);
  EXPECT_LT(result.written, page.size());
  EXPECT_EQ(platform.printer_size(), 4u << 20);
}

TEST(WebPlatform, TheEnvironmentByItsExactName) {
  WebPlatform platform;
  platform.set_environment({"NO87=soft", "no87=x"});
  EXPECT_EQ(platform.environment("NO87="), "soft");
  EXPECT_FALSE(platform.environment("NO8="));
  EXPECT_FALSE(platform.environment("NO87X="));
}

}  // namespace
}  // namespace quilby::web

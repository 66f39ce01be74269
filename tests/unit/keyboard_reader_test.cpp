#include "platform/terminal/keyboard_reader.h"

#include "platform/posix/io.h"
#include "support/process_state.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quilby::character_key;
using quilby::Key;
using quilby::KeyboardReader;
using quilby::KeyEvent;

// Counts the presses that the key hook sees, and the keyboard's failure;
// swallows none.
class CountingHook final : public quilby::KeyHook {
 public:
  bool on_key(const KeyEvent& event) override {
    if (event.pressed) presses_.fetch_add(1);
    return false;
  }
  void on_break_signal() override {}
  void on_end_signal(int) override {}
  void on_platform_event() override {}
  void on_keyboard_failure() override { failures_.fetch_add(1); }

  int presses() const { return presses_.load(); }
  int failures() const { return failures_.load(); }

 private:
  std::atomic<int> presses_{0};
  std::atomic<int> failures_{0};
};

// A reader of a pipe that stands for the terminal.
class KeyboardReaderTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(quilby::io::open_wake());
    quilby::io::drain_wake();
    ASSERT_EQ(::pipe(terminal_), 0);
    reader_.emplace(terminal_[0], true);
    reader_->set_key_hook(&hook_);
    reader_thread_ = quilby::testing::thread_made_by([&] { EXPECT_TRUE(reader_->start(127)); });
  }
  void TearDown() override {
    reader_.reset();
    ::close(terminal_[0]);
    ::close(terminal_[1]);
  }

  void type(std::string_view bytes) {
    ASSERT_EQ(::write(terminal_[1], bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }

  std::optional<Key> next_key(std::chrono::milliseconds within = 5s) {
    const auto until = std::chrono::steady_clock::now() + within;
    do {
      if (const std::optional<Key> key = reader_->next_key()) return key;
      std::this_thread::sleep_for(1ms);
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
  }

  // The program's way: the keys read on its own thread while it waits.
  std::optional<Key> wait_for_key(std::chrono::milliseconds within = 5s) {
    const auto until = std::chrono::steady_clock::now() + within;
    do {
      if (const std::optional<Key> key = reader_->next_key()) return key;
      if (!reader_->wait_for_key(50)) std::this_thread::sleep_for(1ms);
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
  }

  template <typename Condition>
  static bool eventually(Condition condition) {
    return quilby::testing::eventually(condition);
  }

  // Whether the test's own thread (the program's) sleeps in its poll.
  bool program_waits() const { return quilby::testing::sleeps_in_poll(::getpid(), program_thread_); }
  pid_t reader_thread() const { return reader_thread_; }
  // The bytes the terminal still holds.
  int unread() const {
    int waiting = 0;
    ::ioctl(terminal_[0], FIONREAD, &waiting);
    return waiting;
  }

  // The keyboard given back, as at a stop, and `bytes` typed while it is.
  void type_while_given_back(std::string_view bytes) {
    reader_->give_back();
    type(bytes);
  }
  void take_keyboard_again() { reader_->take_back(); }

  // Far more keys than the ring holds.
  static std::string long_paste() {
    std::string keys;
    for (int i = 0; i < 2000; ++i) keys += static_cast<char>('a' + i % 26);
    return keys;
  }

  int terminal_[2] = {-1, -1};
  const pid_t program_thread_ = ::gettid();
  pid_t reader_thread_ = 0;
  CountingHook hook_;
  std::optional<KeyboardReader> reader_;
};

// Far more keys than the ring and the keys held together: the rest waits
// in the terminal until the program makes room, and none is lost.
TEST_F(KeyboardReaderTest, APasteLargerThanTheRingLosesNoKey) {
  const std::string paste = long_paste();
  type(paste);
  // The ring fills before the program takes a key.
  ASSERT_TRUE(eventually([&] { return hook_.presses() >= 256; }));
  for (std::size_t i = 0; i < paste.size(); ++i) {
    SCOPED_TRACE("key " + std::to_string(i));
    ASSERT_EQ(next_key(), character_key(static_cast<std::uint8_t>(paste[i])));
  }
  EXPECT_EQ(reader_->next_key(), std::nullopt);
  EXPECT_EQ(hook_.presses(), 2000);
}

// Discarding drops the keys in the ring, those the reader holds and those
// the terminal still holds; the key hook has seen each, and the next key
// typed is the first one kept.
TEST_F(KeyboardReaderTest, DiscardingDropsTheKeysTheTerminalStillHolds) {
  type(std::string(1000, 'x'));
  ASSERT_TRUE(eventually([&] { return hook_.presses() >= 256; }));
  reader_->discard_keys();
  ASSERT_TRUE(eventually([&] { return hook_.presses() == 1000; }));
  type("y");
  EXPECT_EQ(next_key(), character_key('y'));
  EXPECT_EQ(reader_->next_key(), std::nullopt);
}

// While the terminal is given back its keyboard is the shell's: the bytes
// stay in the terminal until it is taken again.
TEST_F(KeyboardReaderTest, AKeyboardGivenBackIsNotRead) {
  ASSERT_NO_FATAL_FAILURE(type_while_given_back("7"));
  // The reader has taken the stop and waits again; the key is still there.
  EXPECT_TRUE(eventually([&] {
    return quilby::testing::sleeps_in_poll(::getpid(), reader_thread());
  }));
  EXPECT_EQ(unread(), 1);
  EXPECT_EQ(reader_->next_key(), std::nullopt);
  EXPECT_EQ(hook_.presses(), 0);
  take_keyboard_again();
  EXPECT_EQ(next_key(), character_key('7'));
}

// A lone ESC, with nothing after it, becomes the Esc key once the reader
// has waited for the rest of a sequence; ESC with a sequence is one key.
TEST_F(KeyboardReaderTest, ALoneEscapeIsTheEscKeyAfterAWhile) {
  type("\x1b");
  EXPECT_EQ(next_key(), character_key(27));
  type("\x1b[A");
  EXPECT_EQ(next_key(), quilby::named_key(quilby::KeyId::up));
  EXPECT_EQ(reader_->next_key(), std::nullopt);
}

// The keys go back and forth between the program's thread, reading while it
// waits, and the reader, reading while the program does something else: a
// key typed while the program waits, one typed while it computes, and one
// typed while it starts to wait. None is lost, none comes twice, each in its
// order, and the key hook sees the one typed while the program computes
// without the program doing anything.
TEST_F(KeyboardReaderTest, KeysPassBetweenTheProgramAndTheReaderWithoutLoss) {
  std::thread typist;
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE("round " + std::to_string(i));
    const auto key = static_cast<char>('a' + i % 26);
    const int seen = hook_.presses();
    switch (i % 3) {
      case 0:  // typed while the program waits
        typist = std::thread([this, key] {
          EXPECT_TRUE(eventually([&] { return program_waits(); }));
          type({&key, 1});
        });
        break;
      case 1:  // typed while the program computes
        type({&key, 1});
        ASSERT_TRUE(eventually([&] { return hook_.presses() == seen + 1; }));
        break;
      default:  // typed as the program begins to wait
        type({&key, 1});
        break;
    }
    EXPECT_EQ(wait_for_key(), character_key(static_cast<std::uint8_t>(key)));
    if (typist.joinable()) typist.join();
    ASSERT_EQ(hook_.presses(), seen + 1);
  }
  EXPECT_EQ(reader_->next_key(), std::nullopt);
}

// A wake-up (a signal, the reader's key events) ends the program's wait for
// a key, also after a key that both threads saw come: the program waits in a
// poll, never for the reader. (Should the wait sleep again in its poll
// after the wake-up, a key typed then ends it, and that fails the test.)
TEST_F(KeyboardReaderTest, AWakeUpEndsTheProgramsWaitForAKey) {
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE("round " + std::to_string(i));
    std::thread typist([this] {
      EXPECT_TRUE(eventually([&] { return program_waits(); }));
      type("x");
    });
    ASSERT_EQ(wait_for_key(), character_key('x'));
    typist.join();
    quilby::io::drain_wake();
    std::atomic<bool> ended{false};
    std::atomic<bool> slept_through{false};
    std::thread waker([&] {
      EXPECT_TRUE(eventually([&] { return program_waits(); }));
      const long slept = quilby::testing::sleeps_so_far(::getpid(), program_thread_);
      quilby::io::wake();
      // Woken, the wait ends; a wait that sleeps again in its poll missed
      // the wake-up, and a key ends it.
      eventually([&] {
        return ended.load() ||
               (quilby::testing::sleeps_so_far(::getpid(), program_thread_) > slept && program_waits());
      });
      if (!ended.load()) {
        slept_through.store(true);
        type("z");
      }
    });
    EXPECT_TRUE(reader_->wait_for_key(-1));
    ended.store(true);
    waker.join();
    ASSERT_FALSE(slept_through.load()) << "the wait slept through the wake-up";
    EXPECT_EQ(reader_->next_key(), std::nullopt);
  }
}

// A lone ESC read while the program waits: it is the Esc key once its time
// has passed, also when the program stopped waiting before that and the
// reader has to finish it.
TEST_F(KeyboardReaderTest, ALoneEscapeReadByTheProgramBecomesTheEscKey) {
  type("\x1b");
  EXPECT_EQ(wait_for_key(), character_key(27));

  type("\x1b");
  // The wake-up ends the wait once the ESC has been read, while the wait
  // looks for the rest of a sequence.
  std::thread waker([this] {
    EXPECT_TRUE(eventually([&] { return unread() == 0 && program_waits(); }));
    quilby::io::wake();
  });
  EXPECT_TRUE(reader_->wait_for_key(-1));
  waker.join();
  EXPECT_EQ(next_key(), character_key(27));
  EXPECT_EQ(hook_.presses(), 2);
}

// While the terminal is given back, the program does not read it either.
TEST_F(KeyboardReaderTest, AKeyboardGivenBackIsNotReadByTheProgram) {
  ASSERT_NO_FATAL_FAILURE(type_while_given_back("7"));
  // It does not wait there at all: the key stays in the terminal.
  EXPECT_FALSE(reader_->wait_for_key(100));
  EXPECT_EQ(unread(), 1);
  EXPECT_EQ(hook_.presses(), 0);
  take_keyboard_again();
  EXPECT_EQ(wait_for_key(), character_key('7'));
}

// A paste larger than the ring, taken by a program that waits between the
// keys: the rest still waits in the terminal, in order.
TEST_F(KeyboardReaderTest, APasteTakenByAWaitingProgramLosesNoKey) {
  const std::string paste = long_paste();
  std::thread typist([&] { type(paste); });
  for (std::size_t i = 0; i < paste.size(); ++i) {
    SCOPED_TRACE("key " + std::to_string(i));
    ASSERT_EQ(wait_for_key(), character_key(static_cast<std::uint8_t>(paste[i])));
  }
  typist.join();
  EXPECT_EQ(reader_->next_key(), std::nullopt);
  EXPECT_EQ(hook_.presses(), 2000);
}

// The end of the keyboard (the terminal hung up: here the pipe's writer
// gone) stops the reading and is its failure, told to the key hook once;
// the keys read before it are still there.
TEST_F(KeyboardReaderTest, TheEndOfTheKeyboardIsItsFailure) {
  type("k");
  ASSERT_EQ(next_key(), character_key('k'));
  ::close(terminal_[1]);
  terminal_[1] = -1;
  ASSERT_TRUE(eventually([&] { return hook_.failures() == 1; }));
  EXPECT_EQ(reader_->failure(), EIO);
  EXPECT_FALSE(reader_->wait_for_key(100));  // nothing to read here any more
  EXPECT_EQ(hook_.failures(), 1);
}

// Without its thread (none could be made) the keys are read on the
// program's thread alone: while it waits, and when it looks.
TEST(KeyboardReaderWithoutThread, TheProgramReadsTheKeysItself) {
  ASSERT_TRUE(quilby::io::open_wake());
  quilby::io::drain_wake();
  int terminal[2] = {-1, -1};
  ASSERT_EQ(::pipe(terminal), 0);
  {
    CountingHook hook;
    KeyboardReader reader(terminal[0], true);
    reader.set_key_hook(&hook);
    ASSERT_EQ(::write(terminal[1], "a", 1), 1);
    EXPECT_EQ(hook.presses(), 0);  // nobody reads it but the program
    EXPECT_TRUE(reader.wait_for_key(5000));
    EXPECT_EQ(reader.next_key(), character_key('a'));
    ASSERT_EQ(::write(terminal[1], "b", 1), 1);
    reader.look_now();
    EXPECT_EQ(hook.presses(), 2);
    EXPECT_EQ(reader.next_key(), character_key('b'));
  }
  ::close(terminal[0]);
  ::close(terminal[1]);
}

}  // namespace

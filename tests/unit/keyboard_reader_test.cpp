#include "platform/keyboard_reader.h"

#include "platform/io.h"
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
using quilby::ReaderControl;
using quilby::Key;
using quilby::KeyboardReader;
using quilby::KeyEvent;

// Job control as the reader thread sees it: a stop gives the keyboard
// back, a resume takes it again.
class GivenBack final : public quilby::ControlEvents {
 public:
  void on_control(ReaderControl control) override {
    if (control == ReaderControl::stop) given_back_.store(true);
    if (control == ReaderControl::resume) given_back_.store(false);
    controls_.fetch_add(1);
  }
  void controls_taken() override {}
  std::optional<Clock::time_point> deadline() const override { return std::nullopt; }
  void on_time(Clock::time_point) override {}
  bool keyboard_given_back() const override { return given_back_.load(); }

  int controls() const { return controls_.load(); }

 private:
  std::atomic<bool> given_back_{false};
  std::atomic<int> controls_{0};
};

// Counts the presses that the key hook sees; swallows none.
class CountingHook final : public quilby::KeyHook {
 public:
  bool on_key(const KeyEvent& event) override {
    if (event.pressed) presses_.fetch_add(1);
    return false;
  }
  void on_break_signal() override {}
  void on_end_signal(int) override {}

  int presses() const { return presses_.load(); }

 private:
  std::atomic<int> presses_{0};
};

// A reader of a pipe that stands for the terminal.
class KeyboardReaderTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(quilby::io::open_wake());
    quilby::io::drain_wake();
    ASSERT_EQ(::pipe(terminal_), 0);
    reader_.emplace(terminal_[0], true, events_);
    reader_->set_key_hook(&hook_);
    reader_thread_ = quilby::testing::thread_made_by([&] { reader_->start(127); });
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
      if (!reader_->wait_reading_keys(50)) std::this_thread::sleep_for(1ms);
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
    reader_->control_pipe().send(static_cast<char>(ReaderControl::stop));
    ASSERT_TRUE(eventually([&] { return events_.controls() == 1; }));
    type(bytes);
  }
  void take_keyboard_again() { reader_->control_pipe().send(static_cast<char>(ReaderControl::resume)); }

  // Far more keys than the ring holds.
  static std::string long_paste() {
    std::string keys;
    for (int i = 0; i < 2000; ++i) keys += static_cast<char>('a' + i % 26);
    return keys;
  }

  int terminal_[2] = {-1, -1};
  const pid_t program_thread_ = ::gettid();
  pid_t reader_thread_ = 0;
  GivenBack events_;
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
// poll, never for the reader. (Should the wait hang, a key typed after a few
// seconds ends it, and the time it took fails the test.)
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
    EXPECT_TRUE(reader_->wait_reading_keys(-1));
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
  EXPECT_TRUE(reader_->wait_reading_keys(-1));
  waker.join();
  EXPECT_EQ(next_key(), character_key(27));
  EXPECT_EQ(hook_.presses(), 2);
}

// While the terminal is given back, the program does not read it either.
TEST_F(KeyboardReaderTest, AKeyboardGivenBackIsNotReadByTheProgram) {
  ASSERT_NO_FATAL_FAILURE(type_while_given_back("7"));
  // It does not wait there at all: the key stays in the terminal.
  EXPECT_FALSE(reader_->wait_reading_keys(100));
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

// Job control whose stop flushes the terminal's input, as giving the
// terminal back does, and then types a key. Once armed, the program's
// thread lets such a stop come in when it first asks whether the keyboard is
// given back while a key waits in the terminal, as a SIGTSTP from outside
// may, and waits for it: until the stop has come, or until the reader's
// thread holds it back, waiting for the program's.
class StopWhileTheProgramLooks final : public quilby::ControlEvents {
 public:
  explicit StopWhileTheProgramLooks(const int (&terminal)[2]) : terminal_(terminal) {}

  void arm(const quilby::io::SelfPipe& control_pipe) {
    control_pipe_ = &control_pipe;
    program_ = std::this_thread::get_id();
    armed_.store(true, std::memory_order_release);
  }
  void set_reader_thread(pid_t thread) { reader_thread_ = thread; }
  bool stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
  }

  void on_control(ReaderControl control) override {
    if (control != ReaderControl::stop) return;
    given_back_.store(true);
    char bytes[64];
    if (const int waiting = waiting_bytes(); waiting > 0) {
      const std::size_t flushed = std::min(sizeof bytes, static_cast<std::size_t>(waiting));
      EXPECT_EQ(::read(terminal_[0], bytes, flushed), waiting);
    }
    // A program's thread that was about to read gets this key instead.
    EXPECT_EQ(::write(terminal_[1], "b", 1), 1);
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    stop_came_.notify_all();
  }
  void controls_taken() override {}
  std::optional<Clock::time_point> deadline() const override { return std::nullopt; }
  void on_time(Clock::time_point) override {}
  bool keyboard_given_back() const override {
    const bool given_back = given_back_.load();
    if (armed_.load(std::memory_order_acquire) && std::this_thread::get_id() == program_ &&
        waiting_bytes() > 0 && armed_.exchange(false)) {
      control_pipe_->send(static_cast<char>(ReaderControl::stop));
      std::unique_lock lock(mutex_);
      const auto limit = std::chrono::steady_clock::now() + 60s;
      while (!stopped_ && !reader_held() && std::chrono::steady_clock::now() < limit) {
        stop_came_.wait_for(lock, 1ms);
      }
    }
    return given_back;
  }

 private:
  // The reader's thread sleeps on a lock: it has the stop and waits for the
  // program's thread to be done with the keyboard.
  bool reader_held() const {
    const quilby::testing::ThreadState state = quilby::testing::thread_state(::getpid(), reader_thread_);
    return state.kind == quilby::testing::ThreadState::Kind::asleep && state.call == SYS_futex;
  }

  int waiting_bytes() const {
    int waiting = 0;
    return ::ioctl(terminal_[0], FIONREAD, &waiting) == 0 ? waiting : 0;
  }

  const int (&terminal_)[2];
  const quilby::io::SelfPipe* control_pipe_ = nullptr;
  std::thread::id program_;
  pid_t reader_thread_ = 0;
  mutable std::atomic<bool> armed_{false};
  std::atomic<bool> given_back_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable stop_came_;
  bool stopped_ = false;
};

// A stop of the process waits until the program's thread is done with the
// keyboard. Had it come between the program's look at the keyboard and its
// read, the flush would have taken the key that the program's poll saw, and
// the read would have waited for the next key, with the signals it should
// act on (here it gets the key typed after the flush). The key, typed soon
// after the program began to wait, is the program's.
TEST(KeyboardReaderStop, AStopWaitsUntilTheProgramHasReadTheKeyboard) {
  ASSERT_TRUE(quilby::io::open_wake());
  quilby::io::drain_wake();
  int terminal[2] = {-1, -1};
  ASSERT_EQ(::pipe(terminal), 0);
  {
    StopWhileTheProgramLooks events(terminal);
    KeyboardReader reader(terminal[0], true, events);
    events.set_reader_thread(quilby::testing::thread_made_by([&] { reader.start(127); }));
    events.arm(reader.control_pipe());
    const pid_t program_thread = ::gettid();
    std::thread typist([&] {
      EXPECT_TRUE(quilby::testing::eventually(
          [&] { return quilby::testing::sleeps_in_poll(::getpid(), program_thread); }));
      EXPECT_EQ(::write(terminal[1], "a", 1), 1);
    });
    EXPECT_TRUE(reader.wait_reading_keys(5000));
    typist.join();
    EXPECT_EQ(reader.next_key(), character_key('a'));
    EXPECT_TRUE(quilby::testing::eventually([&] { return events.stopped(); }));
    EXPECT_EQ(reader.next_key(), std::nullopt);
  }
  ::close(terminal[0]);
  ::close(terminal[1]);
}

}  // namespace

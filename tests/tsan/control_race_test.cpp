// The control keys arriving from another thread while the program runs: a
// keyboard thread presses pause, echo, ordinary and break keys through the
// key hook while the program's thread goes through statements and writes
// output. Run under ThreadSanitizer, this checks that the flags between the
// two threads are the only shared state and are used with the right order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>

#include "console/console.h"
#include "program/module.h"
#include "runtime/control.h"
#include "runtime/runtime.h"

namespace quilby {
namespace {

struct Exited {
  int status;
};

// A platform whose keyboard is the key hook alone; everything the program
// writes stays on the program's thread.
class QuietPlatform final : public Platform {
 public:
  std::string output;
  std::atomic<int> waits{0};

  bool input_is_console() const override { return false; }
  bool output_is_console() const override { return false; }
  bool show(const ScreenGrid&) override { return true; }
  bool bell() override { return true; }
  void set_key_hook(KeyHook*) override {}
  std::optional<Key> next_key() override { return std::nullopt; }
  void wait_for_key(int) override {
    ++waits;
    std::this_thread::yield();
  }
  void discard_keys() override {}
  ReadResult read_input(std::uint8_t*, std::size_t) override { return {}; }
  WriteResult write_output(const std::uint8_t* bytes, std::size_t count) override {
    output.append(reinterpret_cast<const char*>(bytes), count);
    return {count, 0};
  }
  WriteResult write_printer(const std::uint8_t*, std::size_t count) override { return {count, 0}; }
  std::optional<std::string_view> environment(std::string_view) const override { return std::nullopt; }
  void take_over_console() override {}
  void restore_console() override {}
  [[noreturn]] void exit_process(int status) override { throw Exited{status}; }
};

constexpr LineEntry line_table[] = {{10, 1}};
constexpr ModuleDescriptor module{"RACE    ", line_table};

struct Outcome {
  std::string output;
  int status = -1;
  long statements = 0;
  int paused_waits = 0;  // polls while the output was held
};

// The program's thread: statements with output between them until the
// break ends it. `keyboard` runs on its own thread meanwhile; `ended` tells
// it when the program is over and `progress` how many statements it has
// made.
template <class Keyboard>
Outcome race(Keyboard keyboard) {
  QuietPlatform platform;
  Control control;
  Console console(platform, {.output_redirected = true, .input_redirected = true});
  Runtime runtime(platform, console, control, module);
  console.set_runtime(&runtime);

  std::atomic<bool> ended{false};
  std::atomic<long> progress{0};
  std::thread keyboard_thread([&] { keyboard(control, ended, progress); });
  Outcome outcome;
  try {
    for (;;) {
      runtime.statement_hook();
      console.locate({0x1A2B, 0x0010, 1});
      console.print_string("12345", PrintSeparator::comma);
      console.print_single(2.75f, PrintSeparator::end_of_line);
      progress.store(++outcome.statements, std::memory_order_relaxed);
    }
  } catch (const Exited& exit) {
    outcome.status = exit.status;
  }
  ended = true;
  keyboard_thread.join();
  outcome.output = platform.output;
  outcome.paused_waits = platform.waits;
  return outcome;
}

const Key ctrl_pause = named_key(KeyId::pause, modifier::ctrl);
const Key ctrl_num_lock = named_key(KeyId::num_lock, modifier::ctrl);
const Key pause_key = named_key(KeyId::pause);
const Key ctrl_print_screen = named_key(KeyId::print_screen, modifier::ctrl);
const Key ctrl_keypad_star = character_key('*', modifier::keypad | modifier::ctrl);

void press_and_release(Control& control, Key key) {
  control.on_key({key, true});
  control.on_key({key, false});
}

// Pause, resume, echo on and off, ordinary keys, for a while; then ordinary
// keys until the program has run a statement more (one resumes it if it is
// paused); then break until the program is over (a break while paused only
// resumes).
TEST(ControlRace, KeysFromAnotherThreadDuringOutput) {
  const Outcome outcome = race([](Control& control, std::atomic<bool>& ended, std::atomic<long>& progress) {
    std::mt19937 random(7);
    const Key keys[] = {ctrl_num_lock, pause_key, ctrl_print_screen, ctrl_keypad_star,
                        character_key('a'), named_key(KeyId::ctrl), named_key(KeyId::left_shift),
                        named_key(KeyId::insert), character_key('x', modifier::alt)};
    for (int i = 0; i < 20000 && !ended; ++i) {
      const Key key = keys[random() % std::size(keys)];
      if (random() % 2 == 0) {
        press_and_release(control, key);
      } else {
        control.on_key({key, random() % 3 != 0});
      }
      if (i % 64 == 0) std::this_thread::yield();
    }
    const long before = progress.load(std::memory_order_relaxed);
    while (!ended && progress.load(std::memory_order_relaxed) == before) {
      press_and_release(control, character_key('a'));
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    while (!ended) {
      press_and_release(control, ctrl_pause);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(outcome.output.ends_with("*Break*")) << outcome.output.substr(outcome.output.size() - 40);
  EXPECT_GT(outcome.statements, 0);
  EXPECT_GT(outcome.paused_waits, 0) << "the program was never held by the pause key";
}

// The interrupt signal's path and the keyboard's path at once, from two
// threads, while the program writes.
TEST(ControlRace, BreakSignalAndKeysTogether) {
  const Outcome outcome = race([](Control& control, std::atomic<bool>& ended, std::atomic<long>&) {
    std::thread keys([&] {
      while (!ended) {
        press_and_release(control, ctrl_num_lock);
        press_and_release(control, ctrl_print_screen);
      }
    });
    while (!ended) {
      control.on_break_signal();
      std::this_thread::yield();
    }
    keys.join();
  });
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(outcome.output.ends_with("*Break*"));
}

// A hang-up recorded by the signal path ends the program at its next
// statement, with the status 128 + the signal, and the output written so
// far flushed.
TEST(ControlRace, EndSignalFromAnotherThread) {
  const Outcome outcome = race([](Control& control, std::atomic<bool>& ended, std::atomic<long>& progress) {
    while (progress.load(std::memory_order_relaxed) < 100) std::this_thread::yield();
    while (!ended) {
      control.on_end_signal(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  EXPECT_EQ(outcome.status, 129);
  EXPECT_TRUE(outcome.output.ends_with("2.75 \r\n"));
}

}  // namespace
}  // namespace quilby

// The keyboard under load: a paste far larger than the keyboard buffer.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "pty/program_screen.h"
#include "pty/pty_harness.h"

namespace {

using namespace std::chrono_literals;
using quilby::pty::Keyboard;
using quilby::pty::name;
using quilby::pty::on;
using quilby::pty::Options;
using quilby::pty::result_hours;
using quilby::pty::ScratchFile;
using quilby::pty::Session;
using quilby::pty::Stroke;

// A paste many times the size of the keyboard buffer loses no key: every
// entry gets its answer, in order, and the break typed after the paste still
// ends the program once the paste is through.
TEST(PtyKeyboard, APasteLosesNoKey) {
  struct Case {
    Keyboard keyboard;
    Stroke break_it;
  };
  const Case cases[] = {
      {Keyboard::kitty, Stroke::break_key},  // the key hook's break key
      {Keyboard::legacy, Stroke::break_key},  // kitty's form, which legacy terminals decode too
  };
  constexpr int entries = 18600;  // over 100 kB
  std::string paste;
  for (int hours = 1; hours <= entries; ++hours) paste += std::to_string(hours) + "\r";
  ASSERT_GT(paste.size(), 100'000u);

  for (const Case& c : cases) {
    SCOPED_TRACE(name(c.keyboard));
    ScratchFile file;
    Options options = on(c.keyboard);
    options.output_file = file.path();
    Session session(options);
    ASSERT_TRUE(session.wait_until([&] { return session.output().ends_with("\x1b[?25h"); }))
        << session.screen();
    session.send(paste);  // in one go, as a terminal sends a paste
    // A break would discard the keys still typed ahead: it comes once the
    // last answer is there.
    const auto last_answer = std::string(28, ' ') + std::to_string(entries) + " HOURS,";
    EXPECT_TRUE(session.wait_until(
        [&] { return file.contents().find(last_answer) != std::string::npos; }, 120s));
    session.press(c.break_it);
    const auto end = session.wait_for_end();
    ASSERT_TRUE(end.has_value()) << "the break did not end the program";
    EXPECT_EQ(end->value, 0);

    const std::string output = file.contents();
    const std::vector<int> hours = result_hours(output);
    ASSERT_EQ(hours.size(), static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) {
      if (hours[static_cast<std::size_t>(i)] != i + 1) {
        ADD_FAILURE() << "answer " << i + 1 << " is for " << hours[static_cast<std::size_t>(i)];
        break;
      }
    }
    EXPECT_TRUE(output.ends_with("*Break*")) << output.substr(output.size() - 80);
  }
}

}  // namespace

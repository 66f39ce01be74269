// What the pseudo-terminal tests know of the program's screen: its texts,
// and the waits that most tests begin with.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pty/pty_harness.h"

namespace quilby::pty {

inline const std::string title = "CONVERTS HOURS IN DECIMAL TO HOURS, MINUTES, SECONDS.   TRYMEL";
inline const std::string prompt = "Enter hours as decimal: ";
inline const std::string prompt_shown = "Enter hours as decimal:";  // rows are read without trailing blanks
inline const std::string closing_prompt = "Hit any key to return to system";

inline Options on(Keyboard keyboard, std::vector<std::string> environment = {}) {
  Options options;
  options.keyboard = keyboard;
  options.environment = std::move(environment);
  return options;
}

inline const char* name(Keyboard keyboard) {
  return keyboard == Keyboard::kitty ? "kitty" : "legacy";
}

// The result line: the two empty items of the first zones, then the numbers.
inline std::string result_row(const std::string& numbers) {
  return std::string(28, ' ') + numbers;
}

// Waits until the editor waits for a key at the prompt on `row`. A failure
// says where the cursor is and shows the screen.
inline ::testing::AssertionResult waits_at_prompt(Session& session, int row) {
  const bool waiting = session.wait_until([&] {
    return session.row(row) == prompt_shown && session.cursor_row() == row &&
           session.cursor_column() == 25 && session.cursor_visible();
  });
  if (waiting) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "no prompt waiting on row " << row << "; the cursor is at row " << session.cursor_row()
         << " column " << session.cursor_column() << (session.cursor_visible() ? "" : ", hidden")
         << "\n" << session.screen();
}

}  // namespace quilby::pty

// What the pseudo-terminal tests know of the program's screen: its texts,
// and the waits that most tests begin with.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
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

// A FIFO for the program's input, held open for writing by the test: the
// program's reads wait for what the test writes, and find the end once the
// test closes it.
class HeldFifo {
 public:
  HeldFifo() {
    if (::mkdtemp(directory_) == nullptr) return;
    path_ = std::string(directory_) + "/input";
    if (::mkfifo(path_.c_str(), 0600) == 0) writer_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  ~HeldFifo() {
    close();
    ::unlink(path_.c_str());
    ::rmdir(directory_);
  }
  HeldFifo(const HeldFifo&) = delete;
  HeldFifo& operator=(const HeldFifo&) = delete;

  bool ready() const { return writer_ >= 0; }
  const std::string& path() const { return path_; }
  // Writes what the FIFO takes now of `bytes`; how much that was.
  std::size_t write_some(std::string_view bytes) {
    const ssize_t n = ::write(writer_, bytes.data(), bytes.size());
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  void close() {
    if (writer_ >= 0) ::close(writer_);
    writer_ = -1;
  }

 private:
  char directory_[32] = "/tmp/quilby-pty-fifo-XXXXXX";
  std::string path_;
  int writer_ = -1;
};

}  // namespace quilby::pty

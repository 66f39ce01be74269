// What the POSIX platforms share of the machine: the standard streams as
// file descriptors 0 and 1, the printer as a device file, the signals that
// stand for control keys, the environment and the end of the process. The
// terminal platform and the window each hold one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace quilby {

class PosixDevices {
 public:
  // Holds the closed standard descriptors, looks at the standard streams
  // once, and makes the wake-up's pipe when one of them may wait.
  PosixDevices();

  PosixDevices(const PosixDevices&) = delete;
  PosixDevices& operator=(const PosixDevices&) = delete;

  // Is each standard stream a terminal?
  bool input_is_terminal() const { return input_terminal_; }
  bool output_is_terminal() const { return output_terminal_; }
  // May a read of standard input wait (a pipe, a terminal; not a file)?
  bool input_may_wait() const { return input_waits_; }

  // SIGINT, SIGTERM and SIGHUP report to `hook` and wake the program.
  void set_key_hook(KeyHook* hook);

  Platform::ReadResult read_input(std::uint8_t* buffer, std::size_t capacity);
  WriteResult write_output(const std::uint8_t* bytes, std::size_t count);
  WriteResult write_printer(const std::uint8_t* bytes, std::size_t count);
  std::optional<std::string_view> environment(std::string_view name_and_equals) const;
  // "`program`: `text`" and a line feed on standard error, as far as it
  // takes them at once.
  static void write_error_line(std::string_view program, std::string_view text);

  [[noreturn]] static void exit(int status);

 private:
  bool held_;  // the standard descriptors are held, before anything else is opened
  bool input_terminal_;
  bool output_terminal_;
  bool input_waits_;   // standard input may keep a read waiting
  bool output_waits_;  // standard output may keep a write waiting
  int printer_fd_ = -1;
  bool printer_waits_ = false;
  int printer_error_ = 0;  // the failure of opening the printer, kept for every later byte
};

}  // namespace quilby

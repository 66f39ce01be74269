// The platform on a POSIX system: the standard streams as file descriptors
// 0 and 1, the printer as a device file, the terminal when there is one,
// and the signals that stand for control keys.
#pragma once

#include <array>
#include <memory>

#include "platform/platform.h"
#include "platform/terminal.h"

namespace quilby {

class PosixPlatform final : public Platform {
 public:
  PosixPlatform();
  ~PosixPlatform() override;

  bool input_is_console() const override { return input_console_; }
  bool output_is_console() const override { return output_console_; }
  bool show(const ScreenGrid& grid) override;
  bool bell() override;
  void set_key_hook(KeyHook* hook) override;
  std::optional<Key> next_key() override;
  void wait_for_key(int milliseconds) override;
  void wait_for_control_event() override;
  void discard_keys() override;
  ReadResult read_input(std::uint8_t* buffer, std::size_t capacity) override;
  WriteResult write_output(const std::uint8_t* bytes, std::size_t count) override;
  WriteResult write_printer(const std::uint8_t* bytes, std::size_t count) override;
  std::optional<std::string_view> environment(std::string_view name_and_equals) const override;
  void take_over_console() override;
  void restore_console() override;
  [[noreturn]] void exit_process(int status) override;

 private:
  bool held_;  // the standard descriptors are held, before anything else is opened
  bool input_console_;
  bool output_console_;
  bool input_waits_;   // standard input may keep a read waiting
  bool output_waits_;  // standard output may keep a write waiting
  std::unique_ptr<Terminal> terminal_;
  int printer_fd_ = -1;
  bool printer_waits_ = false;
  int printer_error_ = 0;  // the failure of opening the printer, kept for every later byte
};

}  // namespace quilby

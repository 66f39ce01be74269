// The platform on a POSIX terminal: the devices every POSIX platform has
// (standard streams, printer, signals) and the terminal as the console when
// there is one.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/posix/posix_devices.h"
#include "platform/terminal/terminal.h"

namespace quilby {

// Input and output go to the devices whether or not they are terminals, while drawing, keys and
// raw mode go to the terminal. The two are separate because a terminal can be open while one of
// the standard streams is redirected.
class TerminalPlatform final : public Platform {
 public:
  TerminalPlatform();
  ~TerminalPlatform() override;

  // Tells about standard input alone: it may be false while terminal_ is set, as when input is a
  // pipe and output a terminal.
  bool input_is_console() const override { return devices_.input_is_terminal(); }
  bool output_is_console() const override { return devices_.output_is_terminal(); }
  bool show(const ScreenGrid& grid) override;
  bool bell() override;
  void set_key_hook(KeyHook* hook) override;
  std::optional<Key> next_key() override;
  void wait_for_key(int milliseconds) override;
  void wait_for_control_event() override;
  void discard_keys() override;
  void serve_platform_events() override {
    if (terminal_) terminal_->serve_platform_events();
  }
  ReadResult read_input(std::uint8_t* buffer, std::size_t capacity) override {
    return devices_.read_input(buffer, capacity);
  }
  bool input_may_wait() const override { return devices_.input_may_wait(); }
  WriteResult write_output(const std::uint8_t* bytes, std::size_t count) override {
    return devices_.write_output(bytes, count);
  }
  WriteResult write_printer(const std::uint8_t* bytes, std::size_t count) override {
    return devices_.write_printer(bytes, count);
  }
  std::optional<std::string_view> environment(std::string_view name_and_equals) const override {
    return devices_.environment(name_and_equals);
  }
  void write_error_line(std::string_view text) override { PosixDevices::write_error_line("quilby", text); }
  void take_over_console() override;
  void restore_console() override;
  [[noreturn]] void exit_process(int status) override;

 private:
  // Must stay declared before terminal_: members are initialized in this order, and the
  // constructor asks devices_ which streams are terminals in order to open the terminal.
  PosixDevices devices_;
  // Null when there is no terminal, so each use tests it first.
  std::unique_ptr<Terminal> terminal_;
};

}  // namespace quilby

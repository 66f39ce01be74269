// The program's start run on the browser's thread, before the program's own
// thread is there, as far as its first screen: the page draws that screen at
// once, and the program's own first frame, the same screen, then changes
// nothing on the canvas. The start is the program's own (the same
// statements, console and settings), so the screen is the one the program
// shows first, byte for byte.
//
// The run ends at its first show, or sooner where it would wait or end:
// `stop` never returns (in the page it unwinds the stack to the page's
// script, as a process's stack is left at its exit). Nothing of the run is
// given back; the program's own start is later made over its place.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/early_text.h"
#include "platform/platform.h"

namespace quilby::web {

class FirstScreenPlatform final : public Platform {
 public:
  using Stop = void (*)();  // never returns
  explicit FirstScreenPlatform(Stop stop) : stop_(stop) {}

  // The first screen, once the run showed it.
  const std::optional<ScreenGrid>& first_screen() const { return first_; }

  void set_environment(std::vector<std::string> entries) { environment_ = std::move(entries); }

  bool input_is_console() const override { return true; }
  bool output_is_console() const override { return true; }
  bool show(const ScreenGrid& grid) override;
  bool bell() override { return true; }
  void set_key_hook(KeyHook*) override {}
  std::optional<Key> next_key() override { return std::nullopt; }
  void wait_for_key(int) override { end(); }
  void wait_for_control_event() override { end(); }
  void discard_keys() override {}
  ReadResult read_input(std::uint8_t*, std::size_t) override { return {}; }
  // Before the take-over the NO87 text, drawn as the page draws it: that is
  // the first screen.
  WriteResult write_output(const std::uint8_t* bytes, std::size_t count) override;
  WriteResult write_printer(const std::uint8_t*, std::size_t count) override { return {count, 0, false}; }
  std::optional<std::string_view> environment(std::string_view name_and_equals) const override;
  void take_over_console() override { taken_ = true; }
  void restore_console() override {}
  [[noreturn]] void exit_process(int) override { end(); }

 private:
  [[noreturn]] void end();

  Stop stop_;
  std::optional<ScreenGrid> first_;
  std::vector<std::string> environment_;
  bool taken_ = false;
  EarlyText early_;
};

}  // namespace quilby::web

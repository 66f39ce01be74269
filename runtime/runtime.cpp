#include "runtime/runtime.h"

#include <array>
#include <charconv>
#include <string>

#include "errors/errors.h"
#include "runtime/messages.h"

namespace quilby {

namespace {

// Key waits have no limit: a key, a control event or a signal ends them.
constexpr int wait_without_limit = -1;
constexpr int exit_status_device_failure = 1;
constexpr int exit_status_lower_layer = 255;
constexpr int exit_status_signal_base = 128;

// The short busy pause before the closing prompt waits for its key.
void busy_pause() {
  for (int round = 0; round < 200; ++round) {
    for (int step = 1000; step > 0; --step) asm volatile("" ::: "memory");
  }
}

std::string_view hex4(std::uint16_t value, std::array<char, 4>& out) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  for (int i = 3; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = digits[value & 0xFu];
    value = static_cast<std::uint16_t>(value >> 4);
  }
  return {out.data(), out.size()};
}

}  // namespace

std::optional<std::uint16_t> line_of(const ModuleDescriptor& module, int statement) {
  std::optional<std::uint16_t> line;
  int begins = 0;
  for (const LineEntry& entry : module.line_table) {
    if (entry.statement > statement) continue;
    if (!line || entry.statement > begins || (entry.statement == begins && entry.line > *line)) {
      line = entry.line;
      begins = entry.statement;
    }
  }
  return line;
}

int exit_status_for(std::uint16_t end_message) {
  if (end_message >= message::lower_layer_first) return exit_status_lower_layer;
  return is_device_failure(end_message) ? exit_status_device_failure : 0;
}

Runtime::Runtime(Platform& platform, Console& console, Control& control,
                 const ModuleDescriptor& module)
    : platform_(platform), console_(console), control_(control), module_(module) {}

// The platform's events first (a resize, a stop, a return), then echo,
// pause and break, one at a time; the program spins here while paused.
// `found` is what the caller's take of the summary flag gave.
bool Runtime::serve_events(bool found) {
  if (found) platform_.serve_platform_events();
  for (;; found = control_.take_pending()) {
    if (!found) {
      if (!paused_) return false;
      platform_.wait_for_control_event();
      platform_.serve_platform_events();
      continue;
    }
    switch (control_.take_next()) {
      case Control::Event::none:
        break;
      case Control::Event::end_signal:
        end_on_signal(control_.end_signal());
      case Control::Event::keyboard_failed:
        fatal_error(error_device_io, console_.location());
      case Control::Event::echo:
        console_.set_printer_echo(!console_.printer_echo());
        break;
      case Control::Event::pause:
        // A flip asked for in the state the program has already left is
        // stale.
        if (!paused_) {
          paused_ = true;
          control_.set_paused(true);
          console_.flush();  // the output so far is seen while held
        }
        break;
      case Control::Event::resume:
        if (paused_) {
          paused_ = false;
          control_.set_paused(false);
        }
        break;
      case Control::Event::brk:
        paused_ = false;
        control_.set_paused(false);
        return true;
    }
  }
}

bool Runtime::wait_interrupted() {
  if (ending_on_signal_) return false;
  if (!ending_) {
    break_check();
    return true;
  }
  // While the end is written (the break, a report, the closing prompt)
  // only an end signal still counts.
  if (const int signal_number = control_.end_signal()) end_on_signal(signal_number);
  return true;
}

void Runtime::break_stop() {
  ending_ = true;
  platform_.discard_keys();
  end_message_ = message::break_text;
  console_.write_message(message_text(message::break_text));
  terminate_program();
}

void Runtime::fatal_error(int number, CodeLocation where) {
  const auto message_number = static_cast<std::uint16_t>(number);
  if (ending_) {
    // A failure while the end is being written: nothing more can be shown
    // there. The report that was being written (or, after a break, the
    // failure's own) goes to standard error as one line.
    platform_.restore_console();
    const bool reporting = end_message_ != message::break_text && end_message_ != 0;
    platform_.write_error_line(reporting ? report_text(module_, end_message_, report_where_)
                                         : report_text(module_, message_number, where));
    platform_.end_process(is_device_failure(message_number) ? exit_status_device_failure
                                                             : exit_status_for(end_message_));
  }
  ending_ = true;
  end_message_ = message_number;
  report_where_ = where;
  if (message_number >= message::lower_layer_first) {
    console_.message_line_end();
    console_.write_message(message_text(message::runtime_error));
    console_.write_message(message_text(message_number));
    console_.flush();
    platform_.restore_console();
    platform_.end_process(exit_status_lower_layer);
  }
  write_report(where);
  terminate_program();
}

ByteString report_text(const ModuleDescriptor& module, std::uint16_t end_message, CodeLocation where) {
  ByteString text(message_text(end_message));
  const auto module_suffix = [&] {
    std::array<char, 4> hex{};
    text += message_text(message::module);
    text += module.name;
    text += message_text(message::at_address);
    text += hex4(where.segment, hex);
    text += ':';
    text += hex4(where.offset, hex);
  };
  if (end_message < message::no_line_number) {
    text += message_text(message::in);
    text += message_text(message::line);
    if (const auto line = line_of(module, where.statement)) {
      char digits[8];
      const auto end = std::to_chars(digits, digits + sizeof digits, *line).ptr;
      text.append(digits, static_cast<std::size_t>(end - digits));
      text += message_text(message::of);
    } else {
      text += message_text(message::no_line_number);
    }
    module_suffix();
  } else if (end_message < message::startup_first) {
    module_suffix();
  }
  return text;
}

// The report's line, between its two line ends; a start-up failure ends
// with its text.
void Runtime::write_report(CodeLocation where) {
  console_.message_line_end();
  console_.write_message(report_text(module_, end_message_, where));
  if (end_message_ < message::startup_first) console_.message_line_end();
}

void Runtime::closing_prompt() {
  // A break taken while the line editor waited leaves its cursor shape set;
  // the closing prompt is no edit, and shows no cursor.
  console_.screen().set_cursor_shape(CursorShape::hidden);
  console_.message_line_end();
  console_.write_message(message_text(message::closing_prompt));
  console_.flush();
  busy_pause();
  platform_.discard_keys();
  // The key hook stays in force: the break and pause keys are swallowed
  // there and never count as the awaited key.
  while (!platform_.next_key()) {
    if (const int signal_number = control_.end_signal()) end_on_signal(signal_number);
    // A keyboard that is gone gives no key: a failure while the end is
    // written.
    if (control_.keyboard_failed()) {
      fatal_error(error_device_io, console_.location());
    }
    platform_.wait_for_key(wait_without_limit);
  }
  console_.message_line_end();
}

void Runtime::terminate_program() {
  ending_ = true;
  if (end_message_ != 0 && end_message_ < message::startup_first && !console_.input_redirected() &&
      !console_.output_redirected()) {
    closing_prompt();
  }
  console_.flush();
  if (end_message_ < message::startup_first) platform_.restore_console();
  platform_.end_process(exit_status_for(end_message_));
}

void Runtime::end_on_signal(int signal_number) {
  ending_ = true;
  ending_on_signal_ = true;
  console_.flush();
  platform_.restore_console();
  platform_.end_process(exit_status_signal_base + signal_number);
}

}  // namespace quilby

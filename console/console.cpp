#include "console/console.h"

#include <cassert>

#include "console/number_text.h"
#include "platform/device_errors.h"

namespace quilby {

Console::Console(Platform& platform, ConsoleSetup setup)
    : platform_(platform),
      setup_(setup),
      screen_(!setup.output_redirected),
      stream_(platform),
      printer_(platform, StreamBuffer::Device::printer) {
  decide_routes();
}

// ---------------------------------------------------------------- routes

Console::Route Console::route_for(ConsoleSetup setup, EchoModes echo, bool printer_echo) {
  const bool screen_only = has(echo, EchoModes::screen_only);
  Route route;
  if (screen_only) {
    // The echo of typed keys stays on the screen; with both streams
    // redirected there is nobody to show it to.
    route.target = setup.output_redirected && setup.input_redirected ? Target::none : Target::screen;
  } else {
    route.target = setup.output_redirected ? Target::stream : Target::screen;
  }
  route.coding = has(echo, EchoModes::coding);
  // Print output is echoed only when it goes to the screen; the line
  // written at Enter is echoed in both cases.
  route.printer = printer_echo && !screen_only &&
                  (!setup.output_redirected || (route.coding && !setup.input_redirected));
  route.straight = route.target == Target::stream && !route.printer;
  route.items_straight = route.straight && !route.coding;
  return route;
}

// The route of each value of the echo modes, for the printer echo as it now
// is.
void Console::decide_routes() {
  for (std::uint8_t modes = 0; modes < routes_.size(); ++modes) {
    routes_[modes] = route_for(setup_, static_cast<EchoModes>(modes), printer_echo_);
  }
  take_route();
}

void Console::set_printer_echo(bool on) {
  printer_echo_ = on;
  decide_routes();
  // The echo from now on belongs to the call in progress.
  if (on) fail_on(printer_.locate(location_));
}

// ---------------------------------------------------------------- put_char

void Console::put_routed(std::uint8_t c) {
  if (!route_.coding) {
    put_control(c);
  } else if (pending_prefix_) {
    pending_prefix_ = false;
    put_after_prefix(c);
  } else if (is(c, ControlCode::prefix)) {
    pending_prefix_ = true;
  } else if (written_as_character(c, true)) {
    put_character(c);  // control bytes included
  } else {
    put_control(c);  // the carriage return
  }
}

void Console::put_control(std::uint8_t c) {
  int tab_blanks = 0;
  switch (route_.target) {
    case Target::stream:
      stream_control(c);
      break;
    case Target::screen:
      if (is(c, ControlCode::bell)) {
        ring_bell();
      } else {
        tab_blanks = screen_.write(c);
        show_each_screenful();
      }
      break;
    case Target::none:
      break;
  }
  if (route_.printer) {
    // A new line is the byte 13 alone; a tab on the screen sends its blanks
    // and then itself.
    if (is(c, ControlCode::line_feed)) c = byte_of(ControlCode::carriage_return);
    for (int i = 0; i < tab_blanks; ++i) printer_put(' ');
    printer_put(c);
  }
}

void Console::put_character(std::uint8_t c) {
  switch (route_.target) {
    case Target::stream:
      stream_character(c);
      break;
    case Target::screen:
      screen_.put(c);
      show_each_screenful();
      break;
    case Target::none:
      break;
  }
  if (route_.printer) printer_put(c);
}

void Console::put_after_prefix(std::uint8_t c) {
  const auto command = static_cast<ControlCode>(c);
  switch (command) {
    case ControlCode::prefix:
      put_character(c);
      return;
    case ControlCode::bell:
    case ControlCode::tab:
    case ControlCode::line_feed:
    case ControlCode::clear:
    case ControlCode::carriage_return:
      put_control(c);
      return;
    case ControlCode::key_line:
      screen_.toggle_key_line();
      return;
    default:
      break;
  }
  // The commands that only place the cursor act on the screen alone; every
  // other byte does nothing.
  if (!places_cursor_only(command) || route_.target != Target::screen) return;
  if (command == ControlCode::backspace) {
    screen_.rub_out();
  } else {
    screen_.write(c);
  }
}

void Console::put_text(std::string_view text) {
  // The bytes up to the first control byte go into the stream's buffer as a
  // block on the straight route, or take a loop of their own on the screen
  // with the echo to the printer; the rest take the way of put_char.
  if (straight_fits(text.size())) {
    const std::size_t plain = stream_.append_plain(text);
    stream_column_ += static_cast<int>(plain);
    text.remove_prefix(plain);
  } else if (route_.target == Target::screen && route_.printer && !route_.coding && printer_opened_ &&
             text.size() <= printer_.room()) {
    text.remove_prefix(put_echoed_characters(text));
  }
  for (char c : text) put_char(static_cast<std::uint8_t>(c));
}

// The characters up to the first control byte, on the screen with the echo
// to the printer, as put_char puts them, in a loop of their own: the
// printer's buffer has room for all of them, so its room is not checked,
// and only a show of the screen, which may serve a control event, can turn
// the echo off. Returns how many were put.
std::size_t Console::put_echoed_characters(std::string_view text) {
  std::size_t count = 0;
  for (; count < text.size(); ++count) {
    const auto c = static_cast<std::uint8_t>(text[count]);
    if (!written_as_character(c, false)) break;
    screen_.put(c);
    show_each_screenful();
    if (!route_.printer) {
      ++count;
      break;
    }
    printer_.put(c);
  }
  return count;
}

// The pairs 255, 29 only place the cursor, so they act on the screen alone.
void Console::put_cursor_left(int times) {
  assert(route_.coding && !pending_prefix_);
  if (route_.target != Target::screen) return;
  for (int i = 0; i < times; ++i) screen_.write(byte_of(ControlCode::left));
}

void Console::sound_bell() {
  if (setup_.output_redirected) {
    stream_put(byte_of(ControlCode::bell));
  } else {
    ring_bell();
  }
}

// ---------------------------------------------------------------- screen

// The screen is brought up to date first, so the bell sounds after what
// came before it.
void Console::ring_bell() {
  show();
  // The rest of a bell that waited goes with the next show.
  if (!platform_.bell()) show();
}

void Console::show() {
  // A terminal that takes no more keeps the show waiting; a signal or a
  // control key breaks in, and is acted on before the show goes on.
  while (!platform_.show(screen_.frame()) && runtime_->wait_interrupted()) {
  }
  new_lines_shown_ = screen_.new_lines();
}

// Long output reaches the terminal a screenful at a time.
void Console::show_each_screenful() {
  if (screen_.new_lines() - new_lines_shown_ >= TextScreen::window_bottom) show();
}

// ---------------------------------------------------------------- stream

void Console::stream_control(std::uint8_t c) {
  switch (static_cast<ControlCode>(c)) {
    case ControlCode::line_feed:
    case ControlCode::carriage_return:
      stream_put(byte_of(ControlCode::carriage_return));
      stream_put(byte_of(ControlCode::line_feed));
      stream_column_ = 1;
      return;
    case ControlCode::tab:
      stream_put(c);
      stream_column_ = ((stream_column_ + TextScreen::tab_width) / TextScreen::tab_width) * TextScreen::tab_width + 1;
      return;
    case ControlCode::home:
    case ControlCode::clear:
      stream_put(c);
      stream_column_ = 1;
      return;
    default:
      break;
  }
  if (c == 0) return;  // the null byte is not written
  stream_character(c);
}

// A device that takes no more keeps the flush waiting; a signal or a control
// key breaks in, and is acted on before the flush goes on.
void Console::flush_buffer(StreamBuffer& buffer) {
  for (;;) {
    fail_on(buffer.flush());
    if (buffer.empty()) return;
    if (!runtime_->wait_interrupted()) {
      buffer.discard();
      return;
    }
  }
}

void Console::fail_on(const std::optional<StreamBuffer::Failure>& failure) {
  if (!failure) return;
  // A write refused without a reason is a device I/O error too.
  runtime_->fatal_error(failure->error != 0 ? device_error_number(failure->error) : error_device_io,
                        failure->where);
}

void Console::flush() {
  flush_stream();
  flush_buffer(printer_);
  show();
}

// ---------------------------------------------------------------- printer

// The printer is opened at the first byte echoed to it: a printer that
// cannot be opened fails at the call of that byte.
void Console::open_printer() {
  printer_opened_ = true;
  static constexpr std::uint8_t nothing = 0;
  const WriteResult opened = platform_.write_printer(&nothing, 0);
  if (opened.error != 0) runtime_->fatal_error(device_error_number(opened.error), location_);
}

// ---------------------------------------------------------------- messages

void Console::write_message(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (setup_.output_redirected) {
      stream_put(byte);
    } else {
      screen_.put_message(byte);
      show_each_screenful();
    }
  }
}

void Console::message_line_end() {
  if (setup_.output_redirected) {
    stream_put(byte_of(ControlCode::carriage_return));
    stream_put(byte_of(ControlCode::line_feed));
    return;
  }
  screen_.end_message_line();
  show_each_screenful();
}

}  // namespace quilby

/*
 * Forwards console calls to the Terminal opened at construction, and answers for it when open()
 * gave null: drawing and the bell report success, there is no key, and the waits go to io::wait
 * without a descriptor. The destructor and exit_process() both give the terminal back through
 * restore_console(), which relies on restore() bearing repeated calls.
 */
#include "platform/terminal/terminal_platform.h"

#include "platform/posix/io.h"

namespace quilby {

TerminalPlatform::TerminalPlatform()
    : terminal_(Terminal::open(devices_.input_is_terminal(), devices_.output_is_terminal())) {}

TerminalPlatform::~TerminalPlatform() { restore_console(); }

bool TerminalPlatform::show(const ScreenGrid& grid) { return terminal_ ? terminal_->show(grid) : true; }

bool TerminalPlatform::bell() { return terminal_ ? terminal_->bell() : true; }

void TerminalPlatform::set_key_hook(KeyHook* hook) {
  devices_.set_key_hook(hook);
  if (terminal_) terminal_->set_key_hook(hook);
}

std::optional<Key> TerminalPlatform::next_key() {
  return terminal_ ? terminal_->next_key() : std::nullopt;
}

void TerminalPlatform::wait_for_key(int milliseconds) {
  if (terminal_) {
    terminal_->wait_for_key(milliseconds);
  } else {
    io::wait(-1, 0, milliseconds);  // only a signal ends it
  }
}

void TerminalPlatform::wait_for_control_event() {
  if (terminal_) {
    terminal_->wait_for_control_event();
  } else {
    io::wait(-1, 0, -1);
  }
}

void TerminalPlatform::discard_keys() {
  if (terminal_) terminal_->discard_keys();
}

void TerminalPlatform::take_over_console() {
  if (terminal_) terminal_->take_over();
}

void TerminalPlatform::restore_console() {
  if (terminal_) terminal_->restore();
}

void TerminalPlatform::exit_process(int status) {
  // exit_process() never returns to its caller, so the destructor cannot be counted on to restore
  // the terminal.
  restore_console();
  PosixDevices::exit(status);
}

}  // namespace quilby

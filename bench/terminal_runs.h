// The measures on a pseudo-terminal: keystroke to echo, quilby beside a raw
// echo program, and a batch whose output goes to the terminal, with and
// without printer echo.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct KeystrokeLatencies {
  std::vector<double> quilby;  // seconds from a key's byte to the first byte back
  std::vector<double> peer;
};

// `keys` keys to each program, alternating between them; each program gets
// a key `pause_ms` after its last answer (0: as soon as it has been read).
KeystrokeLatencies keystroke_latencies(const std::string& quilby, const std::string& raw_echo, int keys,
                                       int pause_ms);

struct TerminalBatch {
  double seconds = 0;
  long printer_bytes = 0;  // what reached the printer file
  bool ok = false;         // the program exited, not killed by a signal
};

// quilby with its input from `input` and its output on the terminal; the
// echo key pressed before the first statement when `printer_echo`.
TerminalBatch terminal_batch(const std::string& quilby, const std::string& input, bool printer_echo);

}  // namespace bench

#include "runtime/messages.h"

#include <algorithm>
#include <array>

namespace quilby {

namespace {

struct Entry {
  std::uint16_t number;
  std::string_view text;
};

constexpr std::uint16_t error(int n) { return static_cast<std::uint16_t>(0x1000 + n); }

// Sorted by number.
constexpr std::array table = {
    Entry{error(2), "Syntax error"},
    Entry{error(3), "RETURN without GOSUB"},
    Entry{error(4), "Out of DATA"},
    Entry{error(5), "Illegal function call"},
    Entry{error(6), "Overflow"},
    Entry{error(7), "Out of memory"},
    Entry{error(9), "Subscript out of range"},
    Entry{error(10), "Duplicate definition"},
    Entry{error(11), "Division by zero"},
    Entry{error(13), "Type mismatch"},
    Entry{error(14), "Out of string space"},
    Entry{error(16), "String formula too complex"},
    Entry{error(19), "No RESUME"},
    Entry{error(20), "RESUME without error"},
    Entry{error(24), "Device timeout"},
    Entry{error(25), "Device fault"},
    Entry{error(27), "Out of paper"},
    Entry{error(50), "FIELD overflow"},
    Entry{error(51), "Internal error"},
    Entry{error(52), "Bad file name or number"},
    Entry{error(53), "File not found"},
    Entry{error(54), "Bad file mode"},
    Entry{error(55), "File already open"},
    Entry{error(57), "Device I/O error"},
    Entry{error(58), "File already exists"},
    Entry{error(61), "Disk full"},
    Entry{error(62), "Input past end of file"},
    Entry{error(63), "Bad record number"},
    Entry{error(64), "Bad file name"},
    Entry{error(67), "Too many files"},
    Entry{error(68), "Device unavailable"},
    Entry{error(69), "Communication-buffer overflow"},
    Entry{error(70), "Permission denied"},
    Entry{error(71), "Disk not ready"},
    Entry{error(72), "Disk-media error"},
    Entry{error(73), "Advanced feature unavailable"},
    Entry{error(74), "Rename across disks"},
    Entry{error(75), "Path/File access error"},
    Entry{error(76), "Path not found"},
    Entry{message::unprintable, "Unprintable error"},
    Entry{message::redo_from_start, "Redo from start"},
    Entry{message::closing_prompt, "Hit any key to return to system"},
    Entry{message::in, " in "},
    Entry{message::of, " of "},
    Entry{message::line, "line "},
    Entry{message::module, "module "},
    Entry{message::at_address, " at address "},
    Entry{message::break_text, "*Break*"},
    Entry{message::runtime_error, "run-time error "},
    Entry{0x9000, "String space corrupt"},
    Entry{0x9001, "Out of stack space"},
    Entry{0x9002, "STOP"},
    Entry{message::no_line_number, "No line number in "},
    Entry{message::requires_newer_system, "Requires DOS 2.10 or later"},
    Entry{message::initialization_failed, "Error during runtime initialization"},
    Entry{message::out_of_memory, "Out of memory"},
    Entry{0x9A00, "R6000\r\n- stack overflow\r\n"},
    Entry{0x9A02, "R6002\r\n- floating point not loaded\r\n"},
};

static_assert(std::is_sorted(table.begin(), table.end(),
                             [](Entry a, Entry b) { return a.number < b.number; }));

}  // namespace

std::string_view message_text(std::uint16_t number) {
  if ((number >> 8) == 0) number = error(number);
  const auto found = std::lower_bound(table.begin(), table.end(), number,
                                      [](Entry e, std::uint16_t n) { return e.number < n; });
  if (found == table.end() || found->number != number) return message_text(message::unprintable);
  return found->text;
}

}  // namespace quilby

/*
 * Finds the text for a message number. The high byte picks the source: run-time errors go to the
 * error table, everything else to a binary search of a constant table. A number the search misses
 * gets the unprintable-error text.
 */
#include "runtime/messages.h"

#include <algorithm>
#include <array>

#include "console/input_statement.h"
#include "errors/errors.h"

namespace quilby {

namespace {

struct Entry {
  std::uint16_t number;
  std::string_view text;
};

// Run-time error n in the message numbering: 0x1000 + n.
constexpr int error_message_high_byte = 0x10;

// Sorted by number.
constexpr std::array table = {
    Entry{message::redo_from_start, redo_from_start_text},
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

// The binary search needs this order, so a misplaced entry stops the build. Equal numbers would
// pass, and the first would win.
static_assert(std::is_sorted(table.begin(), table.end(),
                             [](Entry a, Entry b) { return a.number < b.number; }));

}  // namespace

std::string_view message_text(std::uint16_t number) {
  const int high_byte = number >> 8;
  // 0x1007 and 0x0007 both become error 7.
  if (high_byte == 0 || high_byte == error_message_high_byte) return error_text(number & 0xFF);
  const auto found = std::lower_bound(table.begin(), table.end(), number,
                                      [](Entry e, std::uint16_t n) { return e.number < n; });
  // The search stops at the first entry not below the number: 0x8002 lands on 0x8007, hence the
  // equality test. Above 0x9A02 it gives the end, which must not be read.
  if (found == table.end() || found->number != number) return unprintable_error_text;
  return found->text;
}

}  // namespace quilby

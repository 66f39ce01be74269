/*
 * Looks up a run-time error number in one constant table, giving its text or whether it counts as
 * a device failure. Both public functions go through find, which returns the matching entry or
 * null, and each turns null into its own default, so any int may be passed. The table is fixed at
 * compile time, so calls need no set-up or order.
 */
#include "errors/errors.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace quilby {

namespace {

enum class ErrorKind : std::uint8_t {
  other,           // the program's own errors, files, the end of the input
  device_failure,  // a device lost the program's output
};

struct ErrorEntry {
  int number;
  std::string_view text;
  // A row that leaves this out is no device failure, so a new device error must name its kind.
  ErrorKind kind = ErrorKind::other;
};

constexpr ErrorKind device = ErrorKind::device_failure;

// Sorted by number.
constexpr std::array errors = {
    ErrorEntry{2, "Syntax error"},
    ErrorEntry{3, "RETURN without GOSUB"},
    ErrorEntry{4, "Out of DATA"},
    ErrorEntry{5, "Illegal function call"},
    ErrorEntry{error_overflow, "Overflow"},
    ErrorEntry{7, "Out of memory"},
    ErrorEntry{9, "Subscript out of range"},
    ErrorEntry{10, "Duplicate definition"},
    ErrorEntry{11, "Division by zero"},
    ErrorEntry{error_type_mismatch, "Type mismatch"},
    ErrorEntry{14, "Out of string space"},
    ErrorEntry{16, "String formula too complex"},
    ErrorEntry{19, "No RESUME"},
    ErrorEntry{20, "RESUME without error"},
    ErrorEntry{error_device_timeout, "Device timeout", device},
    ErrorEntry{error_device_fault, "Device fault", device},
    ErrorEntry{error_out_of_paper, "Out of paper", device},
    ErrorEntry{50, "FIELD overflow"},
    ErrorEntry{51, "Internal error"},
    ErrorEntry{52, "Bad file name or number"},
    ErrorEntry{53, "File not found"},
    ErrorEntry{54, "Bad file mode"},
    ErrorEntry{55, "File already open"},
    ErrorEntry{error_device_io, "Device I/O error", device},
    ErrorEntry{58, "File already exists"},
    ErrorEntry{error_disk_full, "Disk full", device},
    ErrorEntry{error_input_past_end, "Input past end of file"},
    ErrorEntry{63, "Bad record number"},
    ErrorEntry{64, "Bad file name"},
    ErrorEntry{67, "Too many files"},
    ErrorEntry{error_device_unavailable, "Device unavailable", device},
    ErrorEntry{69, "Communication-buffer overflow"},
    ErrorEntry{error_permission_denied, "Permission denied", device},
    ErrorEntry{error_disk_not_ready, "Disk not ready", device},
    ErrorEntry{error_disk_media, "Disk-media error", device},
    ErrorEntry{73, "Advanced feature unavailable"},
    ErrorEntry{74, "Rename across disks"},
    ErrorEntry{75, "Path/File access error"},
    ErrorEntry{76, "Path not found"},
};

// A misplaced row stops the build, since the binary search in find could miss entries. Equal
// neighbours pass, and find then returns the first.
static_assert(std::is_sorted(errors.begin(), errors.end(),
                             [](ErrorEntry a, ErrorEntry b) { return a.number < b.number; }));

const ErrorEntry* find(int number) {
  // Stops at the first entry not below the number: 8 lands on 9, and 77 reaches the end.
  const auto found = std::lower_bound(errors.begin(), errors.end(), number,
                                      [](ErrorEntry e, int n) { return e.number < n; });
  // The end test comes first because end must not be dereferenced. The comparison then rejects
  // gaps, so 8 gives null.
  return found != errors.end() && found->number == number ? &*found : nullptr;
}

}  // namespace

std::string_view error_text(int number) {
  const ErrorEntry* entry = find(number);
  return entry != nullptr ? entry->text : unprintable_error_text;
}

// For example, 61 gives true, while 62 has an entry but gives false.
bool is_device_failure(int number) {
  const ErrorEntry* entry = find(number);
  return entry != nullptr && entry->kind == ErrorKind::device_failure;
}

}  // namespace quilby

// The run-time errors in one table: each number, its text, and whether it is
// the failure of a device. Every layer may read it: the number code returns
// the field errors, the platform names the errors of failed writes, the line
// editor raises the end of the input, and the run-time reports them and picks
// the exit status.
#pragma once

#include <string_view>

namespace quilby {

// The errors that the program raises or returns by name.
inline constexpr int error_overflow = 6;
inline constexpr int error_type_mismatch = 13;
inline constexpr int error_device_timeout = 24;
inline constexpr int error_device_fault = 25;
inline constexpr int error_out_of_paper = 27;
inline constexpr int error_device_io = 57;
inline constexpr int error_disk_full = 61;
inline constexpr int error_input_past_end = 62;
inline constexpr int error_device_unavailable = 68;
inline constexpr int error_permission_denied = 70;
inline constexpr int error_disk_not_ready = 71;
inline constexpr int error_disk_media = 72;

// What is written for an error or message number without a text.
inline constexpr std::string_view unprintable_error_text = "Unprintable error";

// The text of error `number` (1 to 255); unprintable_error_text for a
// number without one.
std::string_view error_text(int number);

// Whether error `number` is a device failure, one that lost the program's
// output: such an error ends the program with exit status 1. False for a
// number without a text and for any number outside 1 to 255.
bool is_device_failure(int number);

}  // namespace quilby

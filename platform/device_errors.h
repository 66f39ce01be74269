// How a failed write to an output device is reported to the program: the
// run-time error number for the errno of the failure.
#pragma once

namespace quilby {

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

int device_error_number(int errno_value);

}  // namespace quilby

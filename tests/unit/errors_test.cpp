// The error table: the texts of the errors the program raises, and which of
// them are device failures.
#include "errors/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace quilby {
namespace {

TEST(ErrorTable, Texts) {
  struct Case {
    int number;
    std::string_view text;
  };
  const Case cases[] = {
      // Field errors of the input statement.
      {error_overflow, "Overflow"},
      {error_type_mismatch, "Type mismatch"},
      // The end of a redirected input.
      {error_input_past_end, "Input past end of file"},
      // Failed writes.
      {error_device_timeout, "Device timeout"},
      {error_device_fault, "Device fault"},
      {error_out_of_paper, "Out of paper"},
      {error_device_io, "Device I/O error"},
      {error_disk_full, "Disk full"},
      {error_device_unavailable, "Device unavailable"},
      {error_permission_denied, "Permission denied"},
      {error_disk_not_ready, "Disk not ready"},
      {error_disk_media, "Disk-media error"},
      // Numbers without a text.
      {0, "Unprintable error"},
      {1, "Unprintable error"},
      {8, "Unprintable error"},
      {77, "Unprintable error"},
      {255, "Unprintable error"},
      {256, "Unprintable error"},
      {0x1000 + 6, "Unprintable error"},
      {-6, "Unprintable error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(error_text(c.number), c.text);
  }
}

// A device failure is a write that lost the program's output: those errors
// and no others end the program with exit status 1.
TEST(ErrorTable, DeviceFailuresAreTheFailedWrites) {
  constexpr std::array device_failures = {24, 25, 27, 57, 61, 68, 70, 71, 72};
  for (int number = -1; number <= 0x1100; ++number) {
    SCOPED_TRACE(number);
    const bool listed =
        std::find(device_failures.begin(), device_failures.end(), number) != device_failures.end();
    EXPECT_EQ(is_device_failure(number), listed);
  }
}

}  // namespace
}  // namespace quilby

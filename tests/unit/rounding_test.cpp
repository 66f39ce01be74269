// Rounding to nearest set at start, whatever mode the process was left in:
// the C library's own view of the mode and the arithmetic of both units.
#include "platform/rounding.h"

#include <gtest/gtest.h>

#include <cfenv>

namespace quilby {
namespace {

TEST(Rounding, ToNearestFromEveryOtherMode) {
  struct Case {
    const char* name;
    int mode;
  };
  const Case cases[] = {
      {"upward", FE_UPWARD},
      {"downward", FE_DOWNWARD},
      {"toward zero", FE_TOWARDZERO},
      {"to nearest", FE_TONEAREST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(std::fesetround(c.mode), 0);
    set_rounding_to_nearest();
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    // One third rounds down to nearest in a Single; 1 + 2^-24 is a tie
    // that goes to the even 1, and an upward mode would not give either.
    volatile float one = 1.0f, three = 3.0f, half_step = 0x1p-24f;
    EXPECT_EQ(one / three, 0x1.555556p-2f);
    EXPECT_EQ(one + half_step, 1.0f);
    volatile long double wide_one = 1.0L, wide_three = 3.0L;
    volatile long double wide_third = wide_one / wide_three;
    EXPECT_EQ(wide_third, 1.0L / 3.0L);
  }
  std::fesetround(FE_TONEAREST);
}

}  // namespace
}  // namespace quilby

// The extended value nearest to a power of ten, found with exact integer
// arithmetic: a third, slow and obviously correct source for the tables.
#pragma once

#include "verify/parse_reference.h"

namespace quilby::reference {

// 10^power for -400 <= power <= 400, rounded to a 64-bit significand, to
// nearest (a tie cannot occur: no power of ten but 1 is a power of two).
ExtendedBits nearest_extended_power(int power);

}  // namespace quilby::reference

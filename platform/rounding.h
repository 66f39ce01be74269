// Rounding to nearest, ties to even, for the program's Single arithmetic,
// set at start. On x86 the control words of the SSE unit and of the x87
// unit are written directly, as the C library's fesetround() would, so
// that the program needs no maths library at run time.
#pragma once

#if !defined(__x86_64__) && !defined(__i386__)
#include <cfenv>
#endif

namespace quilby {

inline void set_rounding_to_nearest() {
#if defined(__x86_64__) || defined(__i386__)
  constexpr unsigned short x87_rounding_bits = 0x0C00;
  unsigned short x87_control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(x87_control));
  x87_control = static_cast<unsigned short>(x87_control & ~x87_rounding_bits);
  __asm__ volatile("fldcw %0" : : "m"(x87_control));
#if defined(__SSE__)
  constexpr unsigned sse_rounding_bits = 0x6000;
  unsigned sse_control = 0;
  __asm__ volatile("stmxcsr %0" : "=m"(sse_control));
  sse_control &= ~sse_rounding_bits;
  __asm__ volatile("ldmxcsr %0" : : "m"(sse_control));
#endif
#else
  std::fesetround(FE_TONEAREST);
#endif
}

}  // namespace quilby

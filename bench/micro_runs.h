// The conversions and the statement hook on their own, on the batch's own
// values: each entry read by parse_single and by std::from_chars, each
// number of a result line written by format_single and by std::to_chars.
#pragma once

namespace bench {

struct MicroTimes {  // nanoseconds per call, medians of interleaved passes
  double parse_single = 0;
  double from_chars = 0;
  double format_single = 0;
  double to_chars = 0;  // seven significant digits
  double statement_hook = 0;
};

MicroTimes micro_times(int passes);

}  // namespace bench

// The conversions and the statement hook on their own, on the batch's own
// values: each entry read by parse_single and by std::from_chars, each
// number of a result line written by format_single and by std::to_chars,
// the seconds apart from the whole hours and minutes.
#pragma once

namespace bench {

struct MicroTimes {  // nanoseconds per call, medians of interleaved passes
  double parse_single = 0;
  double from_chars = 0;
  // The seconds of the result lines, nearly all with a fraction, and the
  // whole hours and minutes, apart: the whole numbers take a shortcut.
  double format_seconds = 0;
  double to_chars_seconds = 0;  // seven significant digits
  double format_whole = 0;
  double to_chars_whole = 0;
  double statement_hook = 0;
};

MicroTimes micro_times(int passes);

}  // namespace bench

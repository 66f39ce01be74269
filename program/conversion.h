// The program proper: converts a time typed in decimal hours into whole
// hours, whole minutes and seconds, again and again. It holds no screen or
// keyboard logic of its own; the machine it runs on gives its statements
// their behaviour, so the tests can run it on a stand-in.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/input_statement.h"
#include "console/plain_text.h"
#include "program/module.h"

namespace quilby::program {

inline constexpr PlainText title_text{"CONVERTS HOURS IN DECIMAL TO HOURS, MINUTES, SECONDS.   TRYMEL"};
inline constexpr PlainText prompt_text{"Enter hours as decimal: "};
inline constexpr PlainText hours_label{"HOURS,  "};
inline constexpr PlainText minutes_label{"MINUTES,  "};
inline constexpr PlainText seconds_label{"SECONDS"};
inline constexpr PlainText empty_text{""};
inline constexpr float sixty = 60.0f;

// The module descriptor: one program line, 10, which begins at the
// statement that starts the loop.
inline constexpr LineEntry line_table[] = {{10, 4}};
inline constexpr ModuleDescriptor module{"QUILBY  ", line_table};

// The calls that can end in a fatal error, each with its own address.
inline constexpr std::uint16_t code_segment = 0x1A2B;
inline constexpr CodeLocation title_call{code_segment, 0x0031, 2};
inline constexpr CodeLocation opening_blank_call{code_segment, 0x003D, 3};
inline constexpr CodeLocation input_call{code_segment, 0x0050, 4};
inline constexpr CodeLocation blank_before_call{code_segment, 0x00C6, 11};
inline constexpr CodeLocation result_call{code_segment, 0x00D2, 12};
inline constexpr CodeLocation blank_after_call{code_segment, 0x0118, 13};

// The whole part toward minus infinity; keeps the sign of a zero, and a
// Single of 2^23 or more (or not a number) is already whole. Below 2^23 the
// cut toward zero is exact in a 32-bit integer, and one step down mends it
// for a negative Single with a fraction. Written out, so that the program
// needs no maths library at run time.
inline float floor_single(float x) {
  if (!(std::fabs(x) < 8388608.0f)) return x;
  float whole = static_cast<float>(static_cast<std::int32_t>(x));
  if (whole > x) whole -= 1.0f;
  return std::copysign(whole, x);
}

// The statement sequence. `Machine` provides statement_hook(), locate(call),
// clear_screen(), print_string(text, separator), print_single(value,
// separator) and input_statement(prompt, form, fields). Every variable is a
// Single: each assignment rounds its result to Single once. The loop is
// where a run spends its time: marked hot, since the compiler takes a
// function that is entered once and never returns for cold, and compiles
// parts of it for size (a zone's division as a division, not a product).
template <class Machine>
[[noreturn, gnu::hot]] void conversion_main(Machine& machine) {
  using enum PrintSeparator;
  float hours = 0, hours_fraction = 0, whole_hours = 0, minutes_total = 0;
  float minutes_fraction = 0, whole_minutes = 0, seconds = 0;
  const InputField fields[] = {{&hours}};
  constexpr InputForm form{.no_question_mark = true, .stay_on_line = false};

  machine.statement_hook();  // 1
  machine.clear_screen();
  machine.statement_hook();  // 2
  machine.locate(title_call);
  machine.print_string(title_text, end_of_line);
  machine.statement_hook();  // 3
  machine.locate(opening_blank_call);
  machine.print_string(empty_text, end_of_line);
  for (;;) {
    machine.statement_hook();  // 4: line 10
    machine.locate(input_call);
    machine.input_statement(prompt_text, form, fields);
    // Statements 5 to 10 are arithmetic on the program's own variables,
    // which no hook reads or writes: their results are worked out first, in
    // registers, and their hooks follow in order. A hook that stops the run
    // stops it before anything more is printed, as it would between them.
    hours_fraction = hours - floor_single(hours);
    whole_hours = hours - hours_fraction;
    minutes_total = hours_fraction * sixty;
    minutes_fraction = minutes_total - floor_single(minutes_total);
    whole_minutes = minutes_total - minutes_fraction;
    seconds = minutes_fraction * sixty;
    machine.statement_hook();  // 5
    machine.statement_hook();  // 6
    machine.statement_hook();  // 7
    machine.statement_hook();  // 8
    machine.statement_hook();  // 9
    machine.statement_hook();  // 10
    machine.statement_hook();  // 11
    machine.locate(blank_before_call);
    machine.print_string(empty_text, end_of_line);
    machine.statement_hook();  // 12
    machine.locate(result_call);
    machine.print_string(empty_text, comma);
    machine.print_string(empty_text, comma);
    machine.print_single(whole_hours, semicolon);
    machine.print_string(hours_label, semicolon);
    machine.print_single(whole_minutes, semicolon);
    machine.print_string(minutes_label, semicolon);
    machine.print_single(seconds, semicolon);
    machine.print_string(seconds_label, end_of_line);
    machine.statement_hook();  // 13
    machine.locate(blank_after_call);
    machine.print_string(empty_text, end_of_line);
    machine.statement_hook();  // 14: back to the start of the loop
  }
}

}  // namespace quilby::program

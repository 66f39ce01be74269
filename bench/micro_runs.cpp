/*
 * Measures each conversion by timing a whole pass over the batch's values and dividing by the
 * number of calls. micro_times splits the shown numbers into seconds and whole values, builds a
 * console and runtime on a fake platform for the hook, then runs the seven kinds of pass in turn,
 * round after round. Each kind gathers one figure a round, and the medians of these are returned.
 */
#include "bench/micro_runs.h"

#include <charconv>
#include <chrono>
#include <string_view>
#include <vector>

#include "bench/batch_input.h"
#include "bench/process_run.h"
#include "console/number_parse.h"
#include "console/number_text.h"
#include "support/fake_platform.h"
#include "program/conversion.h"
#include "runtime/runtime.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Keeps a result alive without a store the compiler could drop.
template <class T>
void keep(const T& value) {
  // Emits no instruction, but takes the address and claims to touch memory, so the value must
  // really be there by now.
  asm volatile("" : : "g"(&value) : "memory");
}

template <class Pass>
double nanoseconds_per_call(std::size_t calls, Pass pass) {
  // Two clock reads serve the whole pass, so their cost is spread over `calls`, which must match
  // the pass's work and not be 0.
  const auto started = Clock::now();
  pass();
  return std::chrono::duration<double, std::nano>(Clock::now() - started).count() /
         static_cast<double>(calls);
}

}  // namespace

MicroTimes micro_times(int passes) {
  const BatchInput& input = batch_input();
  std::vector<std::string_view> entries(input.entries.begin(), input.entries.end());
  // The result lines' numbers come in threes: whole hours, whole minutes,
  // seconds.
  std::vector<float> seconds, whole;
  // Of six numbers, those at 2 and 5 go to `seconds`, the other four to `whole`.
  for (std::size_t i = 0; i < input.shown.size(); ++i) (i % 3 == 2 ? seconds : whole).push_back(input.shown[i]);

  quilby::FakePlatform platform;
  quilby::Console console(platform, {.output_redirected = true, .input_redirected = true});
  quilby::Control control;
  quilby::Runtime runtime(platform, console, control, quilby::program::module);
  console.set_runtime(&runtime);
  // So many that the clock's grain vanishes: a pass of 20 ms means 2 ns a call.
  constexpr std::size_t hooks = 10'000'000;

  std::vector<double> parse, from, format_seconds, to_seconds, format_whole, to_whole, hook;
  const auto format_pass = [](const std::vector<float>& values) {
    return nanoseconds_per_call(values.size(), [&] {
      for (float value : values) keep(quilby::format_single(value));
    });
  };
  const auto to_chars_pass = [](const std::vector<float>& values) {
    return nanoseconds_per_call(values.size(), [&] {
      for (float value : values) {
        char text[32];
        keep(std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 6));
        keep(text);
      }
    });
  };
  for (int round = 0; round < passes; ++round) {
    parse.push_back(nanoseconds_per_call(entries.size(), [&] {
      for (std::string_view entry : entries) keep(quilby::parse_single(entry, 0));
    }));
    from.push_back(nanoseconds_per_call(entries.size(), [&] {
      for (std::string_view entry : entries) {
        // from_chars leaves the value untouched when it refuses an entry.
        float value = 0;
        keep(std::from_chars(entry.data(), entry.data() + entry.size(), value));
        keep(value);
      }
    }));
    format_seconds.push_back(format_pass(seconds));
    to_seconds.push_back(to_chars_pass(seconds));
    format_whole.push_back(format_pass(whole));
    to_whole.push_back(to_chars_pass(whole));
    hook.push_back(nanoseconds_per_call(hooks, [&] {
      for (std::size_t i = 0; i < hooks; ++i) {
        runtime.statement_hook();
        // Keeps the compiler from merging the hook's memory accesses across iterations.
        asm volatile("" ::: "memory");
      }
    }));
  }
  // Filled by position: the order must stay that of MicroTimes's fields.
  return {median(parse),          median(from),         median(format_seconds), median(to_seconds),
          median(format_whole), median(to_whole), median(hook)};
}

}  // namespace bench

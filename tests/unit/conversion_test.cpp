// The conversion loop on a stand-in machine: the statement hook at every
// statement, Single arithmetic, and the result line of each pass.
#include "program/conversion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/recording_runtime.h"

namespace quilby {
namespace {

// Thrown when input is requested and no entry is left. It unwinds out of the conversion loop, and
// run() catches it as the normal end of a test run.
struct OutOfEntries {};

// Runs the program's statements on a real Console writing a redirected
// stream, with the entries given as the Singles that input would store.
class TestMachine {
 public:
  // platform_ is declared before console_ because members are built in declaration order and the
  // console's constructor is handed the platform.
  explicit TestMachine(std::vector<float> entries)
      : console_(platform_, {.output_redirected = true, .input_redirected = true}),
        entries_(std::move(entries)) {
    console_.set_runtime(&runtime_);
  }

  void statement_hook() { ++hooks; }
  void locate(CodeLocation call) { calls.push_back(call); }
  void clear_screen() { console_.clear_screen(); }
  void print_string(std::string_view text, PrintSeparator separator) {
    console_.print_string(text, separator);
  }
  void print_single(float value, PrintSeparator separator) {
    // The raw Single is kept next to the formatted text because printing rounds: 59.999996 comes
    // out as 60, and only the stored value shows the difference.
    printed.push_back(value);
    console_.print_single(value, separator);
  }
  void input_statement(std::string_view prompt, InputForm form, std::span<const InputField> fields) {
    EXPECT_EQ(prompt, program::prompt_text);
    EXPECT_TRUE(form.no_question_mark);
    EXPECT_FALSE(form.stay_on_line);
    // A fatal assertion returns from this function, so fields[0] is not touched when the count is
    // wrong.
    ASSERT_EQ(fields.size(), 1u);
    // Recorded before the check for remaining entries, so the request that ends the run counts
    // too: two entries give three records.
    hooks_at_inputs.push_back(hooks);
    if (next_ == entries_.size()) throw OutOfEntries{};
    *fields[0].destination = entries_[next_++];
  }

  std::string output() {
    // The console is flushed first so that text it still holds is in the platform's output when
    // that is read.
    console_.flush();
    return platform_.output;
  }

  int hooks = 0;
  std::vector<int> hooks_at_inputs;
  std::vector<CodeLocation> calls;
  std::vector<float> printed;

 private:
  FakePlatform platform_;
  testing::RecordingRuntime runtime_;
  Console console_;
  std::vector<float> entries_;
  std::size_t next_ = 0;
};

// Holds what a TestMachine recorded, so the results outlive the machine, which is local to run().
struct Passes {
  int hooks;
  std::vector<int> hooks_at_inputs;
  std::vector<CodeLocation> calls;
  std::vector<float> printed;
  std::string output;
};

// Runs the program until its entries are used up.
Passes run(std::vector<float> entries) {
  // Built outside the try block so that its records survive the exception that ends the loop.
  TestMachine machine(std::move(entries));
  try {
    program::conversion_main(machine);
  } catch (const OutOfEntries&) {
  }
  // The values follow the field order of Passes. Hooks and hooks_at_inputs are both counts, so a
  // swap of fields must be matched here.
  return {machine.hooks, machine.hooks_at_inputs, machine.calls, machine.printed, machine.output()};
}

// Tests compare bit patterns because == on floats treats 0x80000000 and 0x00000000, the two zeros,
// as equal.
float single(std::uint32_t bits) { return std::bit_cast<float>(bits); }
std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

TEST(ConversionLoop, StatementHookBeforeEveryStatement) {
  const Passes machine = run({2.75f, 1.5f});
  // Three in the opening, then eleven per pass; each input comes right
  // after the hook of its statement.
  EXPECT_EQ(machine.hooks_at_inputs, (std::vector<int>{4, 15, 26}));
  // The total equals the count at the third input request, so no statement began after that
  // request ended the run.
  EXPECT_EQ(machine.hooks, 26);
}

TEST(ConversionLoop, CallsAreLocatedForErrorReports) {
  const Passes machine = run({2.75f});
  // One entry gives a full pass and then the input request that throws. That last input_call is
  // listed because the location is set before the input statement runs. The result line prints
  // three numbers but is located once.
  const std::vector<CodeLocation> expected = {
      program::title_call,      program::opening_blank_call, program::input_call,
      program::blank_before_call, program::result_call,      program::blank_after_call,
      program::input_call};
  EXPECT_EQ(machine.calls, expected);
  EXPECT_EQ(program::title_call.statement, 2);
  EXPECT_EQ(program::input_call.statement, 4);
}

TEST(ConversionLoop, WholePassesInSingleArithmetic) {
  struct Case {
    const char* typed;
    std::uint32_t hours;
    std::uint32_t whole_hours, whole_minutes, seconds;
  };
  // For 123456.789 the Single is 123456.7890625: the fraction times 60 is 47.34375, and 0.34375
  // times 60 is 20.625. For 1.1, taking off the 1 leaves 0.10000002, so the minutes come to
  // slightly over 6 and the excess shows as 8.58E-05 seconds. For -1E-10 the floor is -1 and the
  // remaining fraction rounds to 1, hence 60 minutes.
  const Case cases[] = {
      {"2.75", 0x40300000, bits(2), bits(45), bits(0)},
      {"1.5", 0x3FC00000, bits(1), bits(30), bits(0)},
      {"0", 0x00000000, bits(0), bits(0), bits(0)},
      {"0.1", 0x3DCCCCCD, bits(0), bits(6), bits(0)},
      {"1.1", 0x3F8CCCCD, bits(1), bits(6), bits(0.0000858306884765625f)},
      {"1.2345", 0x3F9E0419, bits(1), bits(14), bits(4.2002105712890625f)},
      {"12.3456", 0x41458794, bits(12), bits(20), bits(44.16046142578125f)},
      {"123456.789", 0x47F12065, bits(123456), bits(47), bits(20.625f)},
      {"23.999999", 0x41BFFFFF, bits(23), bits(59), bits(59.993133544921875f)},
      {"-1.5", 0xBFC00000, bits(-2), bits(30), bits(0)},
      {"-0.5", 0xBF000000, bits(-1), bits(30), bits(0)},
      {"-1E-10", 0xAEDBE6FF, bits(-1), bits(60), bits(0)},
      {"10000000", 0x4B189680, bits(10000000), bits(0), bits(0)},
      {".016666666", 0x3C888888, bits(0), bits(0), bits(59.999996185302734375f)},
      {"-1E-50 (negative zero)", 0x80000000, 0x80000000, bits(0), bits(0)},
      {"-1E-40", bits(-1E-40f), bits(-1), bits(60), bits(0)},
      {"-3E-08", bits(-3E-08f), bits(-1), bits(59), bits(59.9997711181640625f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const Passes machine = run({single(c.hours), single(c.hours)});
    // Two passes of three numbers each. This must be fatal, as the lines below index up to 5.
    ASSERT_EQ(machine.printed.size(), 6u);
    EXPECT_EQ(bits(machine.printed[0]), c.whole_hours);
    EXPECT_EQ(bits(machine.printed[1]), c.whole_minutes);
    EXPECT_EQ(bits(machine.printed[2]), c.seconds);
    // Nothing carries over from one pass to the next.
    EXPECT_EQ(bits(machine.printed[3]), c.whole_hours);
    EXPECT_EQ(bits(machine.printed[5]), c.seconds);
  }
}

// The whole part is that of the C library's floor, bit for bit: the sign of
// a zero, the step down of a negative fraction, the Singles from 2^23 on that
// are whole already, infinities and not-a-number. The sweep steps through
// the bit patterns by a prime, so it visits every exponent of both signs.
TEST(ConversionLoop, FloorOfASingleIsTheLibraryFloor) {
  struct Case {
    const char* name;
    float value;
  };
  // Below 2^23 neighbouring Singles are at most a half apart, so 8388607.5 is the last one with a
  // fraction.
  const Case cases[] = {
      {"zero", 0.0f},
      {"negative zero", -0.0f},
      {"smallest subnormal", std::bit_cast<float>(0x00000001u)},
      {"negative smallest subnormal", std::bit_cast<float>(0x80000001u)},
      {"just under one", std::bit_cast<float>(0x3F7FFFFFu)},
      {"negative just under one", std::bit_cast<float>(0xBF7FFFFFu)},
      {"minus one", -1.0f},
      {"minus two and a half", -2.5f},
      {"last Single with a fraction", 8388607.5f},
      {"negative last Single with a fraction", -8388607.5f},
      {"two to the 23", 8388608.0f},
      {"negative two to the 23", -8388608.0f},
      {"largest Single", std::bit_cast<float>(0x7F7FFFFFu)},
      {"negative largest Single", std::bit_cast<float>(0xFF7FFFFFu)},
      {"infinity", std::bit_cast<float>(0x7F800000u)},
      {"negative infinity", std::bit_cast<float>(0xFF800000u)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bits(program::floor_single(c.value)), bits(std::floor(c.value)));
  }
  // Checked with isnan, not by bits, since not-a-number has many bit patterns.
  EXPECT_TRUE(std::isnan(program::floor_single(std::bit_cast<float>(0x7FC00000u))));
  // The counter has 64 bits because a 32-bit one would wrap before reaching 2^32 and the loop
  // would not end. One exponent spans 2^23 patterns, about 128 steps of 65521.
  for (std::uint64_t pattern = 0; pattern < (1ull << 32); pattern += 65521) {
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(pattern));
    if (std::isnan(value)) continue;
    SCOPED_TRACE(pattern);
    // Fatal, so a broken floor is reported once with its pattern and not for thousands of values.
    ASSERT_EQ(bits(program::floor_single(value)), bits(std::floor(value)));
  }
}

TEST(ConversionLoop, ResultLinesInTheThirdZone) {
  struct Case {
    std::uint32_t hours;
    std::string line;
  };
  // The first character of a line is the sign position, blank for zero and positive numbers, and
  // negative zero prints without a minus. Ten million needs eight digits and appears as 1E+07.
  const Case cases[] = {
      {0x40300000, " 2 HOURS,   45 MINUTES,   0 SECONDS"},
      {0x3F8CCCCD, " 1 HOURS,   6 MINUTES,   8.583069E-05 SECONDS"},
      {0x3F9E0419, " 1 HOURS,   14 MINUTES,   4.200211 SECONDS"},
      {0x47F12065, " 123456 HOURS,   47 MINUTES,   20.625 SECONDS"},
      {0xBFC00000, "-2 HOURS,   30 MINUTES,   0 SECONDS"},
      {0xAEDBE6FF, "-1 HOURS,   60 MINUTES,   0 SECONDS"},
      {0x4B189680, " 1E+07 HOURS,   0 MINUTES,   0 SECONDS"},
      {0x3C888888, " 0 HOURS,   0 MINUTES,   60 SECONDS"},
      {0x80000000, " 0 HOURS,   0 MINUTES,   0 SECONDS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Passes machine = run({single(c.hours)});
    // The 28 spaces put the sign position in column 29. The prompt is absent because the machine's
    // input statement checks its text without printing it.
    EXPECT_EQ(machine.output,
              std::string(program::title_text) + "\r\n\r\n" + "\r\n" + std::string(28, ' ') +
                  c.line + "\r\n\r\n");
  }
}

}  // namespace
}  // namespace quilby

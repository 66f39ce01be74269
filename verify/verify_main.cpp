// quilby_verify: checks the number conversions against independent
// references, on every core.
//
//   (a) the screen text of all 2^32 Single bit patterns against the exact
//       decimal value rounded by hand, and each text read back;
//   (b) many random typed texts read into a Single, against a reader that
//       does its arithmetic on the x87 unit;
//   (c) every short decimal of the reader's short ways against its general
//       way, which scales every text in the extended format.
//
// Every mismatch is printed; the exit status is 1 when there is any.
//
//   quilby_verify [--format-only | --parse-only] [--texts N] [--threads N]
//                 [--seed N] [--stride N] [--max-reports N]
//
// --stride N checks every Nth bit pattern only, for a quick run.
#include <array>
#include <atomic>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/extended.h"
#include "console/number_parse.h"
#include "console/number_text.h"
#include "verify/exact_powers.h"
#include "verify/format_reference.h"
#include "verify/parallel.h"
#include "verify/parse_reference.h"
#include "verify/random_texts.h"

namespace {

namespace ref = quilby::reference;

// Filled by read_options and constant afterwards. The defaults run both checks in full, and the
// two flags can only be cleared from the command line, so naming neither keeps both.
struct Options {
  bool format = true;
  bool parse = true;
  std::uint64_t texts = 100'000'000;
  // 0 stands for one thread per hardware thread. read_options replaces it with a positive count,
  // which the summaries print.
  unsigned threads = 0;
  std::uint64_t seed = 20240601;
  std::uint64_t stride = 1;  // check every stride-th bit pattern
};

// Held while a worker compares the counts with max_reports and prints, so that reports from
// different threads do not mix.
std::mutex report_lock;
// Every mismatch is printed, unless --max-reports limits them; the count
// goes on regardless.
std::uint64_t max_reports = ~std::uint64_t{0};

// Keeps a report on one line and unambiguous whatever bytes the text holds: printable ASCII passes
// through, everything else becomes \xNN, so a tab turns into \x09. Quote and backslash are escaped
// too, because reports put the text in quotes and a backslash starts an escape.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Plain char may be signed; without the cast a byte such as 0xFF would be negative and print
    // as more than two hex digits.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127 && byte != '"' && byte != '\\') {
      out += c;
    } else {
      // An escape takes four characters and the terminating zero.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out;
}

// ---------------------------------------------------------------- self-checks
//
// The references are checked first, on their own: a wrong reference would
// blame the program for its own faults.

int check_power_tables() {
  int faults = 0;
  for (int place = 0; place < 3; ++place) {
    // The powers are digit * 8^place: 1 to 7, then 8 to 56 in steps of 8, then 64 to 320 in steps
    // of 64. That is 19 powers, each with its negative, hence the 38 entries in the summary.
    for (int digit = 1; digit <= (place == 2 ? 5 : 7); ++digit) {
      int power = digit;
      for (int i = 0; i < place; ++i) power *= 8;
      for (const bool downward : {false, true}) {
        const ref::ExtendedBits exact = ref::nearest_extended_power(downward ? -power : power);
        const ref::ExtendedBits literal = ref::table_entry(place, digit, downward);
        if (!(exact == literal)) {
          std::printf("REFERENCE BROKEN: 1e%s%dL is %016" PRIX64 " %d, the nearest is %016" PRIX64 " %d\n",
                      downward ? "-" : "", power, literal.significand, literal.biased_exponent,
                      exact.significand, exact.biased_exponent);
          std::exit(2);
        }
        // Seven entries to a place, starting at digit 1: place 2, digit 5 is 10^320 at index 18,
        // the last one.
        const auto index = static_cast<std::size_t>(place * 7 + digit - 1);
        const quilby::Extended program = (downward ? quilby::powers_down : quilby::powers_up)[index];
        if (program.significand != exact.significand || program.exponent != exact.biased_exponent) {
          std::printf("MISMATCH power table 10^%s%d: program %016" PRIX64 " %d, nearest %016" PRIX64 " %d\n",
                      downward ? "-" : "", power, program.significand, program.exponent,
                      exact.significand, exact.biased_exponent);
          ++faults;
        }
      }
    }
  }
  std::printf("power tables: 38 entries checked against exact integer arithmetic, %d mismatches\n", faults);
  return faults;
}

// Pins both references to answers worked out by hand and ends the run with status 2 at the first
// difference. The later sweeps take the reference's answer as right, so this has to come before
// them.
void check_references_on_known_cases() {
  struct FormatCase {
    std::uint32_t bits;
    std::string_view text;
  };
  // Values whose text follows from the notation rules by hand.
  constexpr FormatCase format_cases[] = {
      {0x00000000, " 0"}, {0x80000000, " 0"}, {0xBF000000, "-.5"}, {0x426FFFFF, " 60"},
      {0x4996B434, " 1234567"}, {0x4996B43C, " 1234568"}, {0x4B189680, " 1E+07"},
      {0x3DCCCCCC, " 9.999999E-02"}, {0x33D6BF95, " .0000001"}, {0x322BCC77, " 1E-08"},
      {0x3C4A457E, " 1.234567E-02"}, {0x7F7FFFFF, " 3.402823E+38"}, {0x00000001, " 1.401298E-45"},
      {0xFF800000, "-1.#INF"}, {0xFFC00000, "-1.#IND"}, {0x7FC00000, " 1.#NAN"},
  };
  for (const FormatCase& c : format_cases) {
    if (ref::format_single_text(c.bits) != c.text) {
      std::printf("REFERENCE BROKEN: text of %08X\n", c.bits);
      std::exit(2);
    }
  }
  struct ParseCase {
    std::string_view text;
    std::uint32_t bits;
    int error;
  };
  // Error 6 is overflow and 13 a type mismatch; both come with zero bits. &HFFFF is -1, but with
  // the & suffix it is 65535, and &17 is octal 15. 16777217 lies halfway between two Singles and
  // goes to the even one, 16777216. "-0" gives plain zero, whereas -1E-50 underflows to zero with
  // its sign kept.
  constexpr ParseCase parse_cases[] = {
      {"2.75", 0x40300000, 0}, {" -1.5 ", 0xBFC00000, 0}, {"1 e 3", 0x447A0000, 0},
      {"1D3", 0x447A0000, 0}, {"..", 0, 0}, {"-0", 0, 0}, {"1e-", 0x3F800000, 0},
      {"&HFFFF", 0xBF800000, 0}, {"&HFFFF&", 0x477FFF00, 0}, {"&17", 0x41700000, 0},
      {"16777217", 0x4B800000, 0}, {"3.4028235E38", 0x7F7FFFFF, 0}, {"1E-45", 0x00000001, 0},
      {"1E-46", 0, 0}, {"-1E-50", 0x80000000, 0}, {"1234567890123456789012", 0x6285DA24, 0},
      {"3.4028236E38", 0, 6}, {"1E400", 0, 6}, {"1D400", 0, 6}, {"1E400%", 0, 13},
      {"2.5%", 0, 13}, {"40000%", 0, 13}, {"%", 0, 13}, {"3000000000&", 0, 13},
  };
  for (const ParseCase& c : parse_cases) {
    // The end position is not compared here; check_parses compares it for every random text.
    const ref::ParsedSingle r = ref::parse_single_value(c.text, 0);
    if (r.bits != c.bits || r.error != c.error) {
      std::printf("REFERENCE BROKEN: reading \"%s\" gives %08X error %d\n",
                  escaped(c.text).c_str(), r.bits, r.error);
      std::exit(2);
    }
  }
}

// ---------------------------------------------------------------- (a) texts

// 10^k as long doubles, for the units of the 7th digit of every Single.
constexpr int lowest_unit_power = -60;
// Entry i holds 10^(i - 60), so the table runs from 1E-60 to 1E+49. The smallest Single,
// 1.401298E-45, has its 7th digit at 1E-51 (index 9), and the largest, 3.402823E+38, at 1E+32
// (index 92).
const std::array<long double, 110> powers_of_ten = [] {
  std::array<long double, 110> powers{};
  for (std::size_t i = 0; i < powers.size(); ++i) {
    powers[i] = std::pow(10.0L, static_cast<int>(i) + lowest_unit_power);
  }
  return powers;
}();

// |back - value| <= half a unit of the 7th digit of value's text (whose
// digits put the point at `point`) + half a unit in the last place of back.
// Both Singles and their difference are exact as long doubles; the bound is
// computed to within 1e-18.
bool close_enough(float value, int point, float back) {
  // The digits read as .ddddddd times 10^point, so the 7th is worth 10^(point - 7). For 1234567
  // the point is 7, the unit 1 and the index 60, which allows an error of .5 from rounding the
  // text.
  const long double half_unit = powers_of_ten[static_cast<std::size_t>(point - 7 - lowest_unit_power)] / 2;
  const float magnitude = std::fabs(back);
  const long double half_ulp =
      static_cast<long double>(std::nextafter(magnitude, INFINITY) - magnitude) / 2;
  const long double difference = std::fabs(static_cast<long double>(back) - static_cast<long double>(value));
  // The factor 1 + 1e-15 leaves room for the rounding in the table and in this sum, so that a
  // difference exactly on the bound is not reported.
  return difference <= half_unit * (1 + 1e-15L) + half_ulp;
}

// Splits the 2^32 patterns into 4096 chunks of 2^20 and returns wrong texts plus read-back faults.
// The workers use this function's locals by reference, so run_in_parallel must not return before
// the last chunk is done.
std::uint64_t sweep_formats(const Options& options) {
  constexpr std::uint64_t patterns = std::uint64_t{1} << 32;
  constexpr std::uint64_t chunk_size = std::uint64_t{1} << 20;
  const std::uint64_t step = options.stride;
  std::atomic<std::uint64_t> checked{0}, mismatches{0}, round_trip_faults{0};

  const double seconds = ref::run_in_parallel(
      {.chunks = patterns / chunk_size, .threads = options.threads, .label = "screen texts",
       .items_per_chunk = chunk_size / step},
      [&](unsigned, std::uint64_t chunk) {
        // Floating-point control settings belong to a thread, so the call in main does not reach
        // the workers.
        ref::use_extended_precision();
        std::uint64_t local_checked = 0, local_mismatches = 0, local_round_trip = 0;
        const std::uint64_t first = chunk * chunk_size;
        // Starts at the first multiple of step in the chunk, so the chosen patterns do not depend
        // on the chunk borders: with step 3, chunk 1 begins at 1048576 and the first pattern is
        // 1048578. b has 64 bits because the end of the last chunk is 2^32, which 32 bits cannot
        // hold.
        for (std::uint64_t b = (first + step - 1) / step * step; b < first + chunk_size; b += step) {
          const auto bits = static_cast<std::uint32_t>(b);
          const float value = std::bit_cast<float>(bits);
          const std::string expected = ref::format_single_text(bits);
          const quilby::NumberText text = quilby::format_single(value);
          // The same text is built again from the separate stages, so a difference between them
          // and format_single shows up too. rounded.point also serves close_enough below.
          const quilby::DecimalDigits rounded = quilby::rounded_digits(quilby::to_decimal_digits(value), 7);
          const quilby::NumberText staged = quilby::layout_number(rounded, 7);
          ++local_checked;
          const bool wrong = text.view() != expected || staged.view() != expected;
          // A finite value's text reads back whole, as the reference reads
          // it, and within half a unit of its 7th digit plus half a unit in
          // the last place of the result. (Not always as a Single with the
          // same text: 7 digits are more than a Single always keeps.)
          bool round_trip_wrong = false;
          quilby::ParseResult back{};
          // Read-back is tried only for a correct text, so a pattern counts in at most one of the
          // two fault totals. Infinities and NaNs are left out, as their texts are not numbers.
          if (!wrong && std::isfinite(value)) {
            back = quilby::parse_single(text.view(), 0);
            // The bits are compared with the reference reader's result, not with the original
            // pattern: negative zero prints as " 0" and rightly comes back as positive zero.
            round_trip_wrong = back.error != 0 || back.position != text.length ||
                               std::bit_cast<std::uint32_t>(back.value) !=
                                   ref::parse_single_value(text.view(), 0).bits ||
                               !close_enough(value, rounded.point, back.value);
          }
          if (wrong || round_trip_wrong) {
            (wrong ? local_mismatches : local_round_trip) += 1;
            const std::lock_guard lock(report_lock);
            // The shared totals hold finished chunks only, so this chunk's own counts are added,
            // including the fault just found.
            if (mismatches + round_trip_faults + local_mismatches + local_round_trip <= max_reports) {
              if (wrong) {
                std::printf("MISMATCH text of %08X: format_single \"%.*s\", stages \"%.*s\", exact \"%s\"\n",
                            bits, static_cast<int>(text.length), text.bytes.data(),
                            static_cast<int>(staged.length), staged.bytes.data(), expected.c_str());
              } else {
                std::printf("MISMATCH read back of %08X \"%s\": %08X error %d position %zu\n", bits,
                            expected.c_str(), std::bit_cast<std::uint32_t>(back.value), back.error,
                            back.position);
              }
            }
          }
        }
        // Added once per chunk, which keeps the threads from contending for the atomics on every
        // pattern.
        checked += local_checked;
        mismatches += local_mismatches;
        round_trip_faults += local_round_trip;
      });
  std::printf("screen texts: %" PRIu64 " bit patterns checked in %.1f s on %u threads, "
              "%" PRIu64 " mismatches, %" PRIu64 " read-back faults\n",
              checked.load(), seconds, options.threads, mismatches.load(), round_trip_faults.load());
  return mismatches + round_trip_faults;
}

// ---------------------------------------------------------------- (b) reading

std::uint64_t check_parses(const Options& options) {
  constexpr std::uint64_t chunk_size = 100'000;
  // Rounds up, so 250000 texts make three chunks, the last with 50000.
  const std::uint64_t chunks = (options.texts + chunk_size - 1) / chunk_size;
  std::atomic<std::uint64_t> checked{0}, mismatches{0};
  // Outcomes, for the figures: values (zero, subnormal, normal), errors.
  std::array<std::atomic<std::uint64_t>, 5> outcomes{};
  std::atomic<std::uint64_t> radix_forms{0}, total_bytes{0};

  const double seconds = ref::run_in_parallel(
      {.chunks = chunks, .threads = options.threads, .label = "typed texts ",
       .items_per_chunk = chunk_size},
      [&](unsigned, std::uint64_t chunk) {
        ref::use_extended_precision();
        // The sequence depends on the seed and the chunk number alone, not on which thread takes
        // the chunk. A run with the same seed and text count therefore repeats the same texts with
        // any number of threads.
        ref::Random random(options.seed * 0x9E37'79B9'7F4A'7C15 + chunk);
        ref::TypedText typed;
        std::array<std::uint64_t, 5> local_outcomes{};
        std::uint64_t local_checked = 0, local_mismatches = 0, local_radix = 0, local_bytes = 0;
        const std::uint64_t count = std::min(chunk_size, options.texts - chunk * chunk_size);
        for (std::uint64_t i = 0; i < count; ++i) {
          ref::random_text(random, typed);
          const ref::ParsedSingle expected = ref::parse_single_value(typed.text, typed.position);
          const quilby::ParseResult got = quilby::parse_single(typed.text, typed.position);
          const auto got_bits = std::bit_cast<std::uint32_t>(got.value);
          ++local_checked;
          local_bytes += typed.text.size();
          // Counts an & anywhere in the text, a type suffix as well as a radix prefix, which is
          // why the summary says with "&".
          if (typed.text.find('&') != std::string::npos) ++local_radix;
          // Dropping the sign bit lets negative zero count as zero.
          const std::uint32_t magnitude = expected.bits & 0x7FFF'FFFF;
          // Errors are sorted out first, since their bits are zero and would otherwise count as
          // zero values. Below 0x00800000, the smallest normal Single, a nonzero magnitude is
          // subnormal.
          ++local_outcomes[expected.error == 6    ? 3
                           : expected.error == 13 ? 4
                           : magnitude == 0       ? 0
                           : magnitude < 0x0080'0000 ? 1
                                                     : 2];
          // Comparing bits tells -0 from 0, which comparing floats would not. The end position
          // must agree as well, so both readers have to stop at the same character before any
          // garbage.
          if (got_bits != expected.bits || got.position != expected.end || got.error != expected.error) {
            ++local_mismatches;
            const std::lock_guard lock(report_lock);
            if (mismatches + local_mismatches <= max_reports) {
              std::printf("MISMATCH reading \"%s\" from %zu: program %08X end %zu error %d, "
                          "reference %08X end %zu error %d\n",
                          escaped(typed.text).c_str(), typed.position, got_bits, got.position, got.error,
                          expected.bits, expected.end, expected.error);
            }
          }
        }
        checked += local_checked;
        mismatches += local_mismatches;
        radix_forms += local_radix;
        total_bytes += local_bytes;
        for (std::size_t k = 0; k < outcomes.size(); ++k) outcomes[k] += local_outcomes[k];
      });
  std::printf("typed texts: %" PRIu64 " checked in %.1f s on %u threads (seed %" PRIu64 "), "
              "%" PRIu64 " mismatches\n",
              checked.load(), seconds, options.threads, options.seed, mismatches.load());
  std::printf("  outcomes: %" PRIu64 " zero, %" PRIu64 " subnormal, %" PRIu64 " normal, "
              "%" PRIu64 " overflow, %" PRIu64 " type mismatch; %" PRIu64 " with \"&\"; "
              "%.1f bytes a text\n",
              outcomes[0].load(), outcomes[1].load(), outcomes[2].load(), outcomes[3].load(),
              outcomes[4].load(), radix_forms.load(),
              static_cast<double>(total_bytes.load()) / static_cast<double>(std::max<std::uint64_t>(1, checked)));
  return mismatches;
}

// ---------------------------------------------------------------- (c) short ways
//
// Every whole number N below 2^24 with 0 to 11 of its digits after the
// point (leading zeros after it where it has fewer), and below 2^22 with
// each exponent from E-11 to E22, read by parse_single, which takes its
// short ways, against parse_single_general, which scales every text in the
// extended format: the same Single, end and error.

std::uint64_t check_short_ways(const Options& options) {
  constexpr std::uint64_t limit = std::uint64_t{1} << 24;
  constexpr std::uint64_t chunk_size = std::uint64_t{1} << 16;
  constexpr int most_places = 11;
  constexpr std::uint64_t exponent_limit = std::uint64_t{1} << 22;
  constexpr int lowest_exponent = -11;
  constexpr int highest_exponent = 22;
  std::atomic<std::uint64_t> checked{0}, mismatches{0};
  const double seconds = ref::run_in_parallel(
      {.chunks = limit / chunk_size, .threads = options.threads, .label = "short ways  ",
       .items_per_chunk = chunk_size * (most_places + 1)},
      [&](unsigned, std::uint64_t chunk) {
        std::uint64_t local_checked = 0, local_mismatches = 0;
        std::vector<std::string> texts;
        for (std::uint64_t n = chunk * chunk_size; n < (chunk + 1) * chunk_size; ++n) {
          const std::string digits = std::to_string(n);
          texts.clear();
          for (int places = 0; places <= most_places; ++places) {
            const auto length = static_cast<int>(digits.size());
            std::string form = digits;
            if (places >= length) {
              form = "." + std::string(static_cast<std::size_t>(places - length), '0') + digits;
            } else if (places > 0) {
              form.insert(static_cast<std::size_t>(length - places), 1, '.');
            }
            texts.push_back(form);
          }
          if (n < exponent_limit) {
            for (int exponent = lowest_exponent; exponent <= highest_exponent; ++exponent) {
              texts.push_back(digits + "E" + std::to_string(exponent));
            }
          }
          for (const std::string& text : texts) {
            const quilby::ParseResult got = quilby::parse_single(text, 0);
            const quilby::ParseResult general = quilby::parse_single_general(text, 0);
            ++local_checked;
            if (std::bit_cast<std::uint32_t>(got.value) != std::bit_cast<std::uint32_t>(general.value) ||
                got.position != general.position || got.error != general.error) {
              ++local_mismatches;
              const std::lock_guard lock(report_lock);
              if (mismatches + local_mismatches <= max_reports) {
                std::printf("MISMATCH short way \"%s\": %08X end %zu error %d, general %08X end %zu error %d\n",
                            text.c_str(), std::bit_cast<std::uint32_t>(got.value), got.position, got.error,
                            std::bit_cast<std::uint32_t>(general.value), general.position, general.error);
              }
            }
          }
        }
        checked += local_checked;
        mismatches += local_mismatches;
      });
  std::printf("short ways: %" PRIu64 " texts checked in %.1f s on %u threads, %" PRIu64 " mismatches\n",
              checked.load(), seconds, options.threads, mismatches.load());
  return mismatches;
}

// Later options override earlier ones of the same name. An unknown option or a missing number ends
// the run with status 2, apart from the 1 that stands for mismatches.
Options read_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto number = [&] {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a number\n", argv[i]);
        std::exit(2);
      }
      // Moves i onto the value so that the loop does not take it for an option. Base 0 accepts 0x
      // for hexadecimal and a leading 0 for octal, so 010 is 8; text that is not a number gives 0.
      return std::strtoull(argv[++i], nullptr, 0);
    };
    if (arg == "--format-only") {
      options.parse = false;
    } else if (arg == "--parse-only") {
      options.format = false;
    } else if (arg == "--texts") {
      options.texts = number();
    } else if (arg == "--threads") {
      options.threads = static_cast<unsigned>(number());
    } else if (arg == "--seed") {
      options.seed = number();
    } else if (arg == "--max-reports") {
      // Set before any worker starts, and only read after that.
      max_reports = number();
    } else if (arg == "--stride") {
      // sweep_formats divides by the stride, so 0 becomes 1.
      options.stride = std::max<std::uint64_t>(1, number());
    } else {
      std::fprintf(stderr,
                   "usage: quilby_verify [--format-only | --parse-only] [--texts N] [--threads N] "
                   "[--seed N] [--stride N] [--max-reports N]\n");
      std::exit(2);
    }
  }
  // hardware_concurrency may return 0 when the count is unknown, hence the lower limit of 1.
  if (options.threads == 0) options.threads = std::max(1u, std::thread::hardware_concurrency());
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = read_options(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ref::use_extended_precision();
  check_references_on_known_cases();
  std::uint64_t faults = static_cast<std::uint64_t>(check_power_tables());
  if (options.format) faults += sweep_formats(options);
  if (options.parse) faults += check_parses(options) + check_short_ways(options);
  std::printf("%s: %" PRIu64 " faults\n", faults == 0 ? "PASSED" : "FAILED", faults);
  return faults == 0 ? 0 : 1;
}

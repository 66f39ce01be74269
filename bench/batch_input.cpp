/*
 * Makes the benchmark's data on first use and holds it until the process ends. A fixed seed draws
 * the same entries in each run; batch_input joins them into one file, keeps them as separate
 * strings, and hands each to add_shown, which gathers the floats that the formatting measure later
 * writes. Function-local statics hold the results, so later calls return the same objects without
 * writing again.
 */
#include "bench/batch_input.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <string_view>

#include "bench/scratch.h"
#include "console/number_parse.h"

namespace bench {

namespace {

// The numbers a result line shows for an entry, as the program computes
// them; nothing for an entry that is refused.
void add_shown(std::string_view entry, std::vector<float>& shown) {
  const quilby::ParseResult parsed = quilby::parse_single(entry, 0);
  if (parsed.error != 0 || parsed.position != entry.size()) return;
  const float hours = parsed.value;
  // Floor rounds down, so the fraction of a negative entry is still positive: -1.5 adds -2, 30 and
  // 0, while 2.75 adds 2, 45 and 0.
  const float fraction = hours - std::floor(hours);
  const float minutes = fraction * 60.0f;
  const float minutes_fraction = minutes - std::floor(minutes);
  shown.push_back(hours - fraction);
  shown.push_back(minutes - minutes_fraction);
  shown.push_back(minutes_fraction * 60.0f);
}

}  // namespace

void write_file(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

const BatchInput& batch_input() {
  static const BatchInput input = [] {
    BatchInput made;
    made.path = scratch_path("batch-input");
    std::mt19937 random(42);
    const char* fixed[] = {"2.75", "1.1", "1.2345", "123456.789", "-1.5", "-1E-10", "10000000",
                           ".016666666", "abc", "1E39", "23.999999", "0"};
    std::string text;
    for (int i = 0; i < batch_entries; ++i) {
      std::string entry = i % 4 == 0 ? fixed[random() % 12]
                                     : std::to_string(static_cast<double>(random() % 10'000'000) / 1000.0);
      text += entry;
      text += '\r';
      // Must precede the move below, which leaves entry with unspecified contents.
      add_shown(entry, made.shown);
      made.entries.push_back(std::move(entry));
    }
    write_file(made.path, text);
    return made;
  }();
  return input;
}

const std::string& short_input() {
  static const std::string path = [] {
    const std::string made = scratch_path("short-input");
    write_file(made, "\r");
    return made;
  }();
  return path;
}

}  // namespace bench

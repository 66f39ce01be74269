// Time per call of parse_single beside the C library's strtof and
// std::from_chars<float>, over one varied set of entries that all three
// read alike, and over the forms that only parse_single reads.
#include "console/number_parse.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

// Entries as a user might type them: short and long, tiny and huge, with
// and without exponent.
constexpr const char* common_entries[] = {
    "2.75",
    "-1.5",
    "0.1",
    "45",
    "1234567",
    "16777217",
    "3.4028235E38",
    "1E-45",
    "-1E-50",
    "123.456",
    "0.000015",
    "59.99999",
    "6.02214076E23",
    "1234567890123456789012",
    "9.999999E-39",
    "1e3",
};

// Forms that only parse_single reads: blanks inside, "D" exponents, radix
// forms and type suffixes.
constexpr const char* own_entries[] = {
    "1 000", "1D3", "&HFFFF", "&O17", "&HFFFF&", "5%", "2.5!", " -1.5 ",
};

constexpr std::size_t common_count = std::size(common_entries);

void parse_single_common(benchmark::State& state) {
  std::string_view lines[common_count];
  for (std::size_t i = 0; i < common_count; ++i) lines[i] = common_entries[i];
  for (auto _ : state) {
    for (std::string_view line : lines) {
      benchmark::DoNotOptimize(quilby::parse_single(line, 0));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(common_count));
}
BENCHMARK(parse_single_common);

void strtof_common(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* text : common_entries) {
      char* end = nullptr;
      benchmark::DoNotOptimize(std::strtof(text, &end));
      benchmark::DoNotOptimize(end);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(common_count));
}
BENCHMARK(strtof_common);

void from_chars_common(benchmark::State& state) {
  std::string_view lines[common_count];
  for (std::size_t i = 0; i < common_count; ++i) lines[i] = common_entries[i];
  for (auto _ : state) {
    for (std::string_view line : lines) {
      float value = 0.0f;
      benchmark::DoNotOptimize(std::from_chars(line.data(), line.data() + line.size(), value));
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(common_count));
}
BENCHMARK(from_chars_common);

void parse_single_own_forms(benchmark::State& state) {
  constexpr std::size_t count = std::size(own_entries);
  std::string_view lines[count];
  for (std::size_t i = 0; i < count; ++i) lines[i] = own_entries[i];
  for (auto _ : state) {
    for (std::string_view line : lines) {
      benchmark::DoNotOptimize(quilby::parse_single(line, 0));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(parse_single_own_forms);

}  // namespace

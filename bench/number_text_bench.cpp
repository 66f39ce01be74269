// The cost of the screen text of a Single, beside the standard library's
// conversions of a float to text.
#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "console/number_text.h"

namespace {

// A varied mix: finite bit patterns of all magnitudes, numbers of hours,
// minutes and seconds as the conversion loop shows them, and whole numbers.
const std::vector<float>& sample_singles() {
  static const std::vector<float> singles = [] {
    std::vector<float> values;
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::uint32_t> bits(0, 0xFFFFFFFF);
    std::uniform_real_distribution<float> hours(0.0f, 100.0f);
    std::uniform_int_distribution<int> whole(0, 9999999);
    while (values.size() < 4096) {
      const float x = std::bit_cast<float>(bits(random));
      if (std::isfinite(x)) values.push_back(x);
      values.push_back(hours(random));
      values.push_back(static_cast<float>(whole(random)));
      values.push_back(std::floor(hours(random) * 0.6f));
    }
    return values;
  }();
  return singles;
}

template <typename Convert>
void run_over_samples(benchmark::State& state, Convert convert) {
  const std::vector<float>& singles = sample_singles();
  std::size_t i = 0;
  for (auto _ : state) {
    convert(singles[i]);
    i = (i + 1) % singles.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_format_single(benchmark::State& state) {
  run_over_samples(state, [](float x) {
    quilby::NumberText text = quilby::format_single(x);
    benchmark::DoNotOptimize(text);
  });
}
BENCHMARK(BM_format_single);

// 7 significant digits: one before the point and 6 after it.
void BM_to_chars_scientific_7_digits(benchmark::State& state) {
  run_over_samples(state, [](float x) {
    char buffer[32];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific, 6);
    benchmark::DoNotOptimize(buffer);
    benchmark::DoNotOptimize(result);
  });
}
BENCHMARK(BM_to_chars_scientific_7_digits);

void BM_to_chars_shortest(benchmark::State& state) {
  run_over_samples(state, [](float x) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
    benchmark::DoNotOptimize(buffer);
    benchmark::DoNotOptimize(result);
  });
}
BENCHMARK(BM_to_chars_shortest);

void BM_snprintf_7g(benchmark::State& state) {
  run_over_samples(state, [](float x) {
    char buffer[32];
    int length = std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(x));
    benchmark::DoNotOptimize(buffer);
    benchmark::DoNotOptimize(length);
  });
}
BENCHMARK(BM_snprintf_7g);

}  // namespace

// The statement hook runs before every statement: its common case is one
// atomic exchange that finds no control event.
#include <benchmark/benchmark.h>

#include "program/conversion.h"
#include "runtime/runtime.h"
#include "support/fake_platform.h"

namespace {

void statement_hook_without_events(benchmark::State& state) {
  quilby::FakePlatform platform;
  quilby::Console console(platform, {.output_redirected = true, .input_redirected = true});
  quilby::Control control;
  quilby::Runtime runtime(platform, console, control, quilby::program::module);
  console.set_runtime(&runtime);
  for (auto _ : state) {
    runtime.statement_hook();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(statement_hook_without_events);

}  // namespace

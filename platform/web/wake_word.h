// A 32-bit word that one thread sleeps on until another changes it: the
// page's waits. In the browser it is the futex of the shared memory; built
// natively, for the unit tests of the page's platform, the sleeper looks at
// the word again every 100 microseconds.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

#if defined(__EMSCRIPTEN__)
#include <emscripten/threading.h>

#include <climits>
#else
#include <chrono>
#include <thread>
#endif

namespace quilby::web {

// Sleeps while `word` holds `value`, at most `milliseconds` (INFINITY: no
// limit). May come back early; the caller looks at what it waits for.
inline void sleep_while(std::atomic<std::uint32_t>& word, std::uint32_t value, double milliseconds) {
#if defined(__EMSCRIPTEN__)
  emscripten_futex_wait(&word, value, milliseconds);
#else
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  while (word.load(std::memory_order_acquire) == value) {
    const double waited = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (waited >= milliseconds) return;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
#endif
}

// Wakes every thread that sleeps on `word`, after it was changed.
inline void wake_sleepers(std::atomic<std::uint32_t>& word) {
#if defined(__EMSCRIPTEN__)
  emscripten_futex_wake(&word, INT_MAX);
#else
  (void)word;  // the sleepers look again by themselves
#endif
}

}  // namespace quilby::web

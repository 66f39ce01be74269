// Runs a long check on every core: the work is cut into numbered chunks that
// the threads take in turn, while the calling thread draws a progress bar
// with the rate and the time left on standard error.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace quilby::reference {

struct ParallelRun {
  std::uint64_t chunks = 0;
  unsigned threads = 0;
  std::string_view label;
  std::uint64_t items_per_chunk = 1;  // for the rate shown
};

// Calls work(thread_index, chunk) once for every chunk; returns the seconds
// it took.
double run_in_parallel(const ParallelRun& run, const std::function<void(unsigned, std::uint64_t)>& work);

}  // namespace quilby::reference

/*
 * Worker threads claim chunk numbers from one shared atomic counter and add each finished chunk to
 * a second one. The calling thread runs no chunks itself: it polls the second counter every 200
 * ms, draws the progress, and joins the workers once all chunks are counted. With any chunks to
 * do, run.threads must be at least 1, or that wait would not end.
 */
#include "verify/parallel.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>
#include <unistd.h>

namespace quilby::reference {

namespace {

void draw_progress(std::string_view label, std::uint64_t done, std::uint64_t total, double seconds,
                   std::uint64_t items_per_chunk) {
  constexpr int width = 40;
  const double fraction = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
  const int filled = static_cast<int>(fraction * width);
  char bar[width + 1];
  for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
  bar[width] = '\0';
  const double rate = seconds > 0 ? static_cast<double>(done * items_per_chunk) / seconds : 0;
  // Takes the rest to go at the pace so far: 25% done in 10 s gives 10 * 0.75 / 0.25 = 30 s. With
  // nothing done the division would be by zero, so 0 is shown.
  const double left = done > 0 ? seconds * (1 - fraction) / fraction : 0;
  std::fprintf(stderr, "\r%.*s [%s] %5.1f%%  %9.3g/s  %4.0f s left ", static_cast<int>(label.size()),
               label.data(), bar, 100 * fraction, rate, left);
  std::fflush(stderr);
}

}  // namespace

double run_in_parallel(const ParallelRun& run, const std::function<void(unsigned, std::uint64_t)>& work) {
  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> finished{0};
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < run.threads; ++t) {
    threads.emplace_back([&, t] {
      // Each number goes to one thread only, and a thread leaves at its first number past the last
      // chunk.
      for (std::uint64_t chunk; (chunk = next.fetch_add(1)) < run.chunks;) {
        work(t, chunk);
        finished.fetch_add(1, std::memory_order_release);
      }
    });
  }
  const bool show = isatty(2) != 0;
  // Differs from a count of 0, so a terminal gets its bar at the first poll even if nothing has
  // finished.
  std::uint64_t last_shown = ~std::uint64_t{0};
  double last_line = 0;
  while (finished.load(std::memory_order_acquire) < run.chunks) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::uint64_t done = finished.load(std::memory_order_acquire);
    const double now = elapsed();
    // On a terminal the bar is redrawn in place; in a log, a line every 30 s.
    if (show ? done != last_shown : now - last_line >= 30) {
      draw_progress(run.label, done, run.chunks, now, run.items_per_chunk);
      if (!show) std::fputc('\n', stderr);
      last_shown = done;
      last_line = now;
    }
  }
  for (auto& thread : threads) thread.join();
  const double seconds = elapsed();
  draw_progress(run.label, run.chunks, run.chunks, seconds, run.items_per_chunk);
  std::fputc('\n', stderr);
  return seconds;
}

}  // namespace quilby::reference

// Batch throughput: one million varied entries through redirected standard
// input and output, for quilby and for a tight C program that does the same
// job with the C library, measured in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

constexpr int entry_count = 1'000'000;

const std::string& input_file() {
  static const std::string path = [] {
    std::mt19937 random(42);
    std::string text;
    const char* fixed[] = {"2.75", "1.1", "1.2345", "123456.789", "-1.5", "-1E-10", "10000000",
                           ".016666666", "abc", "1E39", "23.999999", "0"};
    for (int i = 0; i < entry_count; ++i) {
      if (i % 4 == 0) {
        text += fixed[random() % 12];
      } else {
        text += std::to_string(static_cast<double>(random() % 10'000'000) / 1000.0);
      }
      text += '\r';
    }
    const std::string name = "/tmp/quilby-batch-input";
    std::FILE* file = std::fopen(name.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return name;
  }();
  return path;
}

// Runs the program with the input file and its output to a file; returns
// the bytes written.
long run_once(const char* binary) {
  const char* output = "/tmp/quilby-batch-output";
  const pid_t child = fork();
  if (child == 0) {
    const int in = open(input_file().c_str(), O_RDONLY);
    const int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    setsid();
    char* arguments[] = {const_cast<char*>(binary), nullptr};
    char* environment[] = {nullptr};
    execve(binary, arguments, environment);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::FILE* file = std::fopen(output, "rb");
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fclose(file);
  return size;
}

void batch(benchmark::State& state, const char* binary) {
  input_file();
  long bytes = 0;
  for (auto _ : state) bytes = run_once(binary);
  state.counters["entries/s"] =
      benchmark::Counter(entry_count, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["output MB/s"] = benchmark::Counter(
      static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE(batch, quilby, QUILBY_BINARY)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(batch, c_peer, PEER_BINARY)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

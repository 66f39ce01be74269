#include "bench/process_run.h"

#include <fcntl.h>
#include <linux/perf_event.h>
#include <spawn.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

ProcessRun wait_for(pid_t child, Clock::time_point started) {
  ProcessRun run;
  rusage usage{};
  wait4(child, &run.status, 0, &usage);
  run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  run.peak_kb = usage.ru_maxrss;
  return run;
}

int open_counter(pid_t child) {
  perf_event_attr attr{};
  attr.size = sizeof attr;
  attr.type = PERF_TYPE_HARDWARE;
  attr.config = PERF_COUNT_HW_INSTRUCTIONS;
  attr.disabled = 1;
  attr.enable_on_exec = 1;
  attr.inherit = 1;
  attr.exclude_kernel = 1;
  attr.exclude_hv = 1;
  return static_cast<int>(syscall(SYS_perf_event_open, &attr, child, -1, -1, 0));
}

}  // namespace

ProcessRun run_process(const ProcessSpec& spec) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, spec.input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, spec.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<std::string> arguments{spec.binary};
  std::vector<std::string> environment = spec.environment;
  const auto started = Clock::now();
  pid_t child = -1;
  const int failed = posix_spawn(&child, spec.binary.c_str(), &actions, &attributes,
                                 pointers(arguments).data(), pointers(environment).data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return {.status = -1};
  return wait_for(child, started);
}

// In the child: the spec's input and output as its standard streams, in a
// session of its own.
static void take_streams(const ProcessSpec& spec) {
  const int in = open(spec.input.c_str(), O_RDONLY);
  const int out = open(spec.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(in, 0);
  dup2(out, 1);
  setsid();
}

ProcessRun count_process(const ProcessSpec& spec) {
  int go[2];
  if (pipe(go) != 0) return {.status = -1};
  std::vector<std::string> arguments{spec.binary};
  std::vector<std::string> environment = spec.environment;
  std::vector<char*> argv = pointers(arguments);
  std::vector<char*> envp = pointers(environment);
  const auto started = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    take_streams(spec);
    close(go[1]);
    char byte = 0;
    [[maybe_unused]] const ssize_t n = read(go[0], &byte, 1);
    execve(spec.binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(go[0]);
  const int counter = open_counter(child);
  close(go[1]);
  ProcessRun run = wait_for(child, started);
  if (counter >= 0) {
    std::uint64_t count = 0;
    if (read(counter, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) run.instructions = count;
    close(counter);
  }
  return run;
}

long peak_of_process(const ProcessSpec& spec) {
  std::vector<std::string> arguments{spec.binary};
  std::vector<std::string> environment = spec.environment;
  std::vector<char*> argv = pointers(arguments);
  std::vector<char*> envp = pointers(environment);
  const pid_t child = fork();
  if (child == 0) {
    take_streams(spec);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execve(spec.binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  long peak = 0;
  int status = 0;
  waitpid(child, &status, 0);  // stopped at the exec
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXIT);
  ptrace(PTRACE_CONT, child, nullptr, nullptr);
  for (;;) {
    if (waitpid(child, &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status)) break;
    int pass_on = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      std::ifstream file("/proc/" + std::to_string(child) + "/status");
      for (std::string line; std::getline(file, line);) {
        if (line.rfind("VmHWM:", 0) == 0) peak = std::atol(line.c_str() + 6);
      }
    } else if (WIFSTOPPED(status)) {
      pass_on = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, child, nullptr, pass_on);
  }
  return peak;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace bench

/*
 * Starts a program with its streams redirected and measures it in one of several ways. run_process
 * uses posix_spawn, while the counted and the traced run fork, because the child has to do
 * something of its own between fork and exec. Both timed runs end in wait_for, which reaps the
 * child and fills in the ProcessRun. callgrind_instructions is built on run_process, with valgrind
 * put in front of the program.
 */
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
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// The program's name and the spec's arguments, and the spec's environment, as
// posix_spawn and execve take them (neither changes the texts).
struct ExecVectors {
  // The pointers borrow the spec's strings, so the spec must outlive this object and stay
  // unchanged.
  explicit ExecVectors(const ProcessSpec& spec) : argv{const_cast<char*>(spec.binary.c_str())} {
    for (const std::string& argument : spec.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    // A null pointer ends each list: one argument "a" gives the binary, "a", null.
    argv.push_back(nullptr);
    for (const std::string& entry : spec.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
  }
  std::vector<char*> argv;
  std::vector<char*> envp;
};

// In the child: the spec's input and output as its standard streams, in a
// session of its own.
void take_streams(const ProcessSpec& spec) {
  const int in = open(spec.input.c_str(), O_RDONLY);
  const int out = open(spec.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(in, 0);
  dup2(out, 1);
  // Works because a freshly forked child never leads a process group.
  setsid();
}

// Forks the program of `spec` with the spec's streams; the child calls
// `before_exec` just before it becomes the program.
template <typename BeforeExec>
pid_t start_child(const ProcessSpec& spec, BeforeExec before_exec) {
  // Built before the fork, so that the child has no memory to allocate.
  const ExecVectors vectors(spec);
  const pid_t child = fork();
  if (child == 0) {
    take_streams(spec);
    before_exec();
    execve(spec.binary.c_str(), vectors.argv.data(), vectors.envp.data());
    // Reached only when execve fails; _exit skips the exit handlers and stdio buffers inherited
    // from the parent.
    _exit(127);
  }
  return child;
}

ProcessRun wait_for(pid_t child, Clock::time_point started) {
  ProcessRun run;
  // wait4 reports the usage of this one child, where getrusage would merge all children waited
  // for; ru_maxrss is in kB on Linux.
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
  // Off until the exec switches it on, so the child's steps before that are not counted.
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
  const ExecVectors vectors(spec);
  // Taken after the preparations, so only the spawn and the run are timed.
  const auto started = Clock::now();
  pid_t child = -1;
  const int failed =
      posix_spawn(&child, spec.binary.c_str(), &actions, &attributes, vectors.argv.data(), vectors.envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // With -1 as status WIFEXITED is false, which callgrind_instructions relies on.
  if (failed != 0) return {.status = -1};
  return wait_for(child, started);
}

ProcessRun count_process(const ProcessSpec& spec) {
  int go[2];
  if (pipe(go) != 0) return {.status = -1};
  const auto started = Clock::now();
  const pid_t child = start_child(spec, [&go] {
    // The read below ends when the last write end closes; the child's own copy would keep it
    // waiting forever.
    close(go[1]);
    char byte = 0;
    [[maybe_unused]] const ssize_t n = read(go[0], &byte, 1);
  });
  close(go[0]);
  // The child is still held at the pipe, so the counter is in place before its exec; closing the
  // write end then lets it go.
  const int counter = open_counter(child);
  close(go[1]);
  ProcessRun run = wait_for(child, started);
  // Read after the child has ended, so the count covers the whole run; without a counter
  // `instructions` stays 0.
  if (counter >= 0) {
    std::uint64_t count = 0;
    if (read(counter, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) run.instructions = count;
    close(counter);
  }
  return run;
}

std::uint64_t callgrind_instructions(const ProcessSpec& spec) {
  // Looked up once, on the first call, and remembered.
  static const char* const valgrind = [] {
    for (const char* path : {"/usr/bin/valgrind", "/usr/local/bin/valgrind"}) {
      if (access(path, X_OK) == 0) return path;
    }
    return static_cast<const char*>(nullptr);
  }();
  if (valgrind == nullptr) return 0;
  // The process id keeps benchmarks running side by side from sharing the file.
  const std::string counts = "/tmp/quilby-bench-" + std::to_string(getpid()) + ".callgrind";
  ProcessSpec counted = spec;
  counted.binary = valgrind;
  // The program becomes valgrind's argument, followed by its own arguments; input and environment
  // stay as the spec has them.
  counted.arguments = {"-q", "--tool=callgrind", "--callgrind-out-file=" + counts, spec.binary};
  counted.arguments.insert(counted.arguments.end(), spec.arguments.begin(), spec.arguments.end());
  counted.output = "/dev/null";
  // A failed start or death by a signal gives 0; a non-zero exit code still counts.
  if (!WIFEXITED(run_process(counted).status)) return 0;
  std::uint64_t total = 0;
  std::ifstream file(counts);
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with("summary:") || line.starts_with("totals:")) {
      // From "summary: 1234" strtoull gets " 1234" and skips the blank; if both lines occur, the
      // later one wins.
      total = std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
    }
  }
  unlink(counts.c_str());
  return total;
}

long peak_of_process(const ProcessSpec& spec) {
  // A traced child stops with SIGTRAP once its exec succeeds, which is the stop awaited below.
  const pid_t child = start_child(spec, [] { ptrace(PTRACE_TRACEME, 0, nullptr, nullptr); });
  long peak = 0;
  int status = 0;
  waitpid(child, &status, 0);  // stopped at the exec
  // Asks for one more stop as the program exits, while its memory can still be read from /proc.
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXIT);
  ptrace(PTRACE_CONT, child, nullptr, nullptr);
  for (;;) {
    if (waitpid(child, &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status)) break;
    int pass_on = 0;
    // SIGTRAP is 5 and PTRACE_EVENT_EXIT is 6, so the exit stop shows as 0x605.
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      if (const long kb = status_kb(child, "VmHWM:"); kb >= 0) peak = kb;
    } else if (WIFSTOPPED(status)) {
      // Any other stop is a signal meant for the program, handed on so that it acts as it would
      // untraced.
      pass_on = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, child, nullptr, pass_on);
  }
  return peak;
}

// `field` includes its colon, so that for "VmHWM:  1234 kB" strtol starts at the blanks and stops
// before the unit. A process that is gone has no file, which gives -1.
long status_kb(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::strtol(line.c_str() + field.size(), nullptr, 10);
  }
  return -1;
}

// Sorts its own copy: {3, 1, 2} gives 2, {4, 1, 3, 2} gives 2.5.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace bench

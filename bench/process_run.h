// One run of a program with its standard streams redirected: how long it
// took from start to exit, its peak memory, and (on request) the user-space
// instructions it executed, counted by the kernel's performance counters.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

struct ProcessRun {
  double seconds = 0;
  long peak_kb = 0;                // the maximum resident set
  std::uint64_t instructions = 0;  // 0 when not counted or not available
  int status = 0;                  // as waitpid gives it
};

struct ProcessSpec {
  std::string binary;
  std::string input;   // a file for standard input
  std::string output;  // a file for standard output
  std::vector<std::string> environment;
  std::vector<std::string> arguments;  // after the program's name
};

// Started through posix_spawn in a session of its own (no controlling
// terminal), so the start costs the program and not the benchmark's own
// memory.
ProcessRun run_process(const ProcessSpec& spec);
// The same run, counted: the counter is armed for the program's exec and
// counts its threads too.
ProcessRun count_process(const ProcessSpec& spec);

// The instructions of the whole run counted under valgrind's callgrind,
// for a machine without counters; 0 when valgrind is not there.
std::uint64_t callgrind_instructions(const ProcessSpec& spec);

// The program's peak memory (VmHWM, in kB) as it exits: traced, so that
// the figure is the program's own and not the launcher's.
long peak_of_process(const ProcessSpec& spec);

// A field of /proc/<pid>/status ("VmHWM:") in kB, or -1.
long status_kb(pid_t pid, std::string_view field);

double median(std::vector<double> values);

}  // namespace bench

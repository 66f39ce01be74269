// What a running program is doing, as Linux shows it in /proc: the system
// call a thread sleeps in, how often it went to sleep, the signals it
// catches, the bytes it has read. The tests wait for these states rather
// than for a time, so that a loaded machine only makes them slower. Where
// /proc shows none of this, the answers are the ones a test can go on with
// (see each).
#pragma once

#include <dirent.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quilby::testing {

inline std::string task_folder(pid_t process, pid_t thread) {
  return "/proc/" + std::to_string(process) + "/task/" + std::to_string(thread == 0 ? process : thread);
}

// The first line of a file of /proc, empty when it cannot be read.
inline std::string proc_line(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// What a thread is doing: running (or ready to run), asleep in a system
// call (its number and first arguments), or unknown (no /proc, or the
// thread is gone). `thread` 0 is the process's main thread.
struct ThreadState {
  enum class Kind { unknown, running, asleep };
  Kind kind = Kind::unknown;
  long call = -1;
  unsigned long arguments[3] = {0, 0, 0};
};

inline ThreadState thread_state(pid_t process, pid_t thread = 0) {
  ThreadState state;
  const std::string line = proc_line(task_folder(process, thread) + "/syscall");
  if (line.empty()) {
    // No system call to be read (another kernel, no permission): a
    // sleeping thread is taken as asleep in an unknown call.
    const std::string stat = proc_line(task_folder(process, thread) + "/stat");
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= stat.size()) return state;
    state.kind = stat[name_end + 2] == 'S' ? ThreadState::Kind::asleep : ThreadState::Kind::running;
    return state;
  }
  if (line.starts_with("running")) {
    state.kind = ThreadState::Kind::running;
    return state;
  }
  state.kind = ThreadState::Kind::asleep;
  std::sscanf(line.c_str(), "%ld %lx %lx %lx", &state.call, &state.arguments[0],
              &state.arguments[1], &state.arguments[2]);
  return state;
}

// Whether the program of a process is built for 32-bit x86 (its ELF class
// and machine), whose system calls have numbers of their own.
inline bool runs_32_bit_x86(pid_t process) {
  std::ifstream program("/proc/" + std::to_string(process) + "/exe", std::ios::binary);
  char header[20] = {};
  program.read(header, sizeof header);
  return program && header[4] == 1 && header[18] == 3 && header[19] == 0;
}

// Whether a thread sleeps in poll (or ppoll): where the program waits for
// a key, for a wake-up or for a device to take its output. Where the call
// cannot be read, whether it sleeps at all.
inline bool sleeps_in_poll(pid_t process, pid_t thread = 0) {
  const ThreadState state = thread_state(process, thread);
  if (state.kind != ThreadState::Kind::asleep) return false;
  if (state.call < 0) return true;
#if defined(__x86_64__)
  // poll, ppoll and ppoll_time64 of a 32-bit program on a 64-bit kernel.
  if (runs_32_bit_x86(process)) return state.call == 168 || state.call == 309 || state.call == 414;
#endif
#ifdef SYS_poll
  if (state.call == SYS_poll) return true;
#endif
  return state.call == SYS_ppoll;
}

// How often a thread has gone to sleep of its own (its voluntary context
// switches): it grows by one each time the thread wakes and sleeps again.
// -1 when /proc does not show it.
inline long sleeps_so_far(pid_t process, pid_t thread = 0) {
  std::ifstream status(task_folder(process, thread) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    constexpr std::string_view field = "voluntary_ctxt_switches:";
    if (line.starts_with(field)) return std::stol(line.substr(field.size()));
  }
  return -1;
}

// The threads of a process, the main one first.
inline std::vector<pid_t> threads_of(pid_t process) {
  std::vector<pid_t> threads;
  DIR* folder = ::opendir(("/proc/" + std::to_string(process) + "/task").c_str());
  if (folder == nullptr) return threads;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    const pid_t thread = static_cast<pid_t>(std::stol(entry->d_name));
    if (thread == process) {
      threads.insert(threads.begin(), thread);
    } else {
      threads.push_back(thread);
    }
  }
  ::closedir(folder);
  return threads;
}

// Runs `start` and returns the thread it made in this process, or 0. A
// sanitizer's runtime may start a thread of its own at the first thread
// made, just before it: the thread made is the last new one.
template <typename Start>
pid_t thread_made_by(Start start) {
  const std::vector<pid_t> before = threads_of(::getpid());
  start();
  pid_t made = 0;
  for (const pid_t thread : threads_of(::getpid())) {
    bool known = false;
    for (const pid_t old : before) known = known || old == thread;
    if (!known && thread > made) made = thread;
  }
  return made;
}

// A thread's name (its comm), empty when it is gone.
inline std::string thread_name(pid_t process, pid_t thread) {
  return proc_line(task_folder(process, thread) + "/comm");
}

// Whether a process has its handler for `signal_number` in place; true
// where /proc does not show it, after the time a start takes.
inline bool catches_signal(pid_t process, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  if (!status) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return true;
  }
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("SigCgt:")) {
      const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      return (caught >> (signal_number - 1) & 1) != 0;
    }
  }
  return false;
}

// The bytes a process has read so far (rchar), or nothing without /proc.
inline std::optional<long long> bytes_read(pid_t process) {
  std::ifstream io("/proc/" + std::to_string(process) + "/io");
  std::string line;
  while (std::getline(io, line)) {
    if (line.starts_with("rchar:")) return std::stoll(line.substr(6));
  }
  return std::nullopt;
}

// Looks at `condition` until it holds, at most for `limit` (a limit for a
// state that is sure to come, not a time the test expects).
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

}  // namespace quilby::testing

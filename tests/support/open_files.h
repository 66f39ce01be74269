// What a process has open, as Linux shows it in /proc/<pid>/fd: each
// descriptor below 64 and what it names (a path, "pipe:[...]"). None where
// there is no /proc.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace quilby::testing {

struct OpenFile {
  int fd;
  std::string target;
};

inline std::vector<OpenFile> open_file_targets(pid_t process) {
  const std::string folder = "/proc/" + std::to_string(process) + "/fd/";
  std::vector<OpenFile> files;
  for (int fd = 0; fd < 64; ++fd) {
    char target[512];
    const ssize_t n = ::readlink((folder + std::to_string(fd)).c_str(), target, sizeof target);
    if (n > 0) files.push_back({fd, std::string(target, static_cast<std::size_t>(n))});
  }
  return files;
}

}  // namespace quilby::testing

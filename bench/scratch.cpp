/*
 * Makes one temporary directory on first use, hands out paths inside it, and deletes it at normal
 * process exit.
 */
#include "bench/scratch.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

namespace {

struct ScratchDirectory {
  std::string path;
  ScratchDirectory() {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/quilby-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      std::perror("quilby_bench: mkdtemp");
      std::exit(1);
    }
    path = pattern;
  }
  ~ScratchDirectory() {
    if (DIR* directory = opendir(path.c_str())) {
      while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        // rmdir succeeds only on an empty directory, so the files go first.
        if (name != "." && name != "..") unlink((path + '/' + name).c_str());
      }
      closedir(directory);
    }
    rmdir(path.c_str());
  }
};

}  // namespace

std::string scratch_path(const char* name) {
  static const ScratchDirectory directory;
  return directory.path + '/' + name;
}

}  // namespace bench

// Runs the real program with redirected standard streams, for the
// end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace quilby::testing {

struct ProgramRun {
  std::string output;  // every byte written to standard output
  int exit_status = -1;
};

struct ProgramOptions {
  std::string input;                    // standard input, from a file
  std::vector<std::string> environment; // "NAME=value"; nothing else is passed
  std::string output_path;              // write standard output here instead (e.g. /dev/full)
  bool output_reader_gone = false;      // standard output is a pipe nobody reads
};

ProgramRun run_program(const ProgramOptions& options);

// The bytes of a file of the golden folder.
std::string golden(const std::string& name);

}  // namespace quilby::testing

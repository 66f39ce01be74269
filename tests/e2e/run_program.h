// Runs the real program with redirected standard streams, for the
// end-to-end tests: the one this build made, or the one that the
// environment variable QUILBY_TEST_BINARY names.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quilby::testing {

struct ProgramRun {
  std::string output;  // every byte written to standard output
  std::string errors;  // every byte written to standard error
  int exit_status = -1;
};

struct ProgramOptions {
  std::string input;                    // standard input, from a file
  std::vector<std::string> environment; // "NAME=value"; nothing else is passed
  std::string output_path;              // write standard output here instead (e.g. /dev/full)
  bool output_reader_gone = false;      // standard output is a pipe nobody reads
  std::vector<std::string> arguments;   // after the program's name
  std::string input_path;               // read standard input from here instead (e.g. /)
  std::string faults;                   // rules for the fault-injection library (QUILBY_FAULTS)
  std::vector<int> closed;              // standard descriptors closed when the program starts
  std::vector<int> ignored;             // signals the program inherits as ignored
  long file_size_limit = -1;            // RLIMIT_FSIZE in bytes, when not negative
};

ProgramRun run_program(const ProgramOptions& options);
// Whether QUILBY_TEST_BINARY names another build of the program (one for
// a 32-bit target) in place of this build's. A run with faults takes this
// build's program all the same: only its link loads the fault library.
bool testing_another_build();

// The program with all three standard streams on a pseudo-terminal that
// nothing types into, for a run that must leave the terminal alone.
struct TerminalRun {
  std::string shown;            // every byte the program sent to the terminal
  int exit_status = -1;
  bool settings_kept = false;   // the terminal's settings after are those before
};
TerminalRun run_on_terminal(const std::vector<std::string>& arguments);
// Starts the program with `input` and `output` as its standard streams,
// with what `options` asks of the process (its own `input` and output
// paths play no part), and `errors` as its standard error when it is not
// negative. The caller waits for it.
pid_t start_program(const ProgramOptions& options, int input, int output, int errors = -1);
// The exit status of the program (128 plus the signal that killed it), or
// nothing when it has not ended within `timeout`.
std::optional<int> wait_for_exit(pid_t program, std::chrono::milliseconds timeout);

// The bytes of a file of the golden folder.
std::string golden(const std::string& name);

}  // namespace quilby::testing

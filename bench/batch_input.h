// The benchmark's inputs: one million varied entries as a user might type
// them (signs, decimals of 1 to 9 digits, exponents, radix forms, type
// suffixes, blanks, refused lines), each ended by a carriage return; the long
// entries, each kind on its own; and the values the batch works on.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct BatchInput {
  std::string path;                  // the file of entries
  std::vector<std::string> entries;  // each without its carriage return
  std::vector<float> shown;          // the numbers of the result lines, in order
};

inline constexpr int batch_entries = 1'000'000;
inline constexpr int long_entries = 100'000;

// Written once to a file in the run's scratch directory.
const BatchInput& batch_input();

// The long entries, each kind in a file of its own.
enum class LongKind { decimals_255, integers_255, over_300 };
const BatchInput& long_input(LongKind kind);

// A file of one empty entry, for the short run.
const std::string& short_input();

// `text` as the whole of the file at `path`.
void write_file(const std::string& path, const std::string& text);

}  // namespace bench

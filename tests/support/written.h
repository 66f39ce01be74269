// What a function that writes to a stdio stream writes, as a string: the
// function is given a stream on memory (open_memstream).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quilby::testing {

template <class Write>
std::string written(Write write) {
  char* bytes = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&bytes, &size);
  if (stream == nullptr) {
    return "(open_memstream failed)";
  }
  write(stream);
  std::fclose(stream);
  std::string text(bytes, size);
  std::free(bytes);
  return text;
}

}  // namespace quilby::testing

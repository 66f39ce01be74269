// The files of one benchmark run, in a directory of its own under /tmp, so
// that runs side by side never share a file; removed when the run ends.
#pragma once

#include <string>

namespace bench {

// `name` inside the run's directory, which is made on the first call.
std::string scratch_path(const char* name);

}  // namespace bench

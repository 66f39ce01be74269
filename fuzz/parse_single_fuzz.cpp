// parse_single on any bytes: the result equals the x87 reference reader's,
// and the reader stays inside the line. The line is a view over exactly the
// fuzz bytes, so AddressSanitizer catches any read past its end.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/number_parse.h"
#include "verify/parse_reference.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quilby::reference::use_extended_precision();
  return 0;
}

namespace {

void check(std::string_view line, std::size_t position) {
  const quilby::ParseResult got = quilby::parse_single(line, position);
  const quilby::reference::ParsedSingle expected = quilby::reference::parse_single_value(line, position);
  const auto bits = std::bit_cast<std::uint32_t>(got.value);
  if (bits != expected.bits || got.position != expected.end || got.error != expected.error ||
      got.position > line.size()) {
    std::fprintf(stderr, "reading %zu bytes from %zu: program %08X end %zu error %d, "
                 "reference %08X end %zu error %d\n", line.size(), position, bits, got.position,
                 got.error, expected.bits, expected.end, expected.error);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  check(line, 0);
  // Reading may start anywhere in the line, or past its end.
  if (size > 0) check(line, data[0] % (size + 2));
  return 0;
}

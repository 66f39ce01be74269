// The whole program on any redirected input, in-process on the fake
// platform with both standard streams redirected. Properties: it ends with
// exit status 0, its output begins with the title and ends with the report
// of the end of the input or with "*Break*" (the byte 3), and it prompts
// once for every line it read and once more at the end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/startup.h"
#include "support/fake_platform.h"

namespace {

constexpr std::string_view title =
    "CONVERTS HOURS IN DECIMAL TO HOURS, MINUTES, SECONDS.   TRYMEL\r\n\r\n";
constexpr std::string_view prompt = "\nEnter hours as decimal: ";
constexpr std::string_view input_end_report =
    "\r\nInput past end of file in line 10 of module QUILBY   at address 1A2B:0050\r\n";
constexpr std::string_view break_text = "*Break*";

[[noreturn]] void fail(const char* what, const std::string& output) {
  const std::size_t shown = output.size() < 300 ? output.size() : 300;
  std::fprintf(stderr, "program: %s; output ends with:\n%s\n", what,
               output.substr(output.size() - shown).c_str());
  std::abort();
}

std::size_t count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The platform outlives the run: the program keeps its state until the
  // next start replaces it.
  static quilby::FakePlatform* platform = nullptr;
  delete platform;
  platform = new quilby::FakePlatform;
  platform->input_console = false;
  platform->output_console = false;
  platform->input.assign(reinterpret_cast<const char*>(data), size);
  platform->input_chunk = 1 + size % 64;  // reads of every size

  int status = -1;
  try {
    quilby::start(*platform);
  } catch (const quilby::ProcessExit& exit) {
    status = exit.status;
  }
  const std::string& output = platform->output;
  if (status != 0) fail("the exit status is not 0", output);
  if (!output.starts_with(title)) fail("the title is missing", output);

  // The lines read: each ends with byte 13, until the input ends or a
  // byte 3 breaks.
  const std::string_view input = platform->input;
  const std::size_t break_at = input.find('\x03');
  const bool broke = break_at != std::string_view::npos;
  const std::size_t lines = count(input.substr(0, broke ? break_at : input.size()), "\r");
  if (broke ? !output.ends_with(break_text) : !output.ends_with(input_end_report)) {
    fail(broke ? "no *Break* at the end" : "no report of the input's end", output);
  }
  if (count(output, prompt) != lines + 1) fail("not one prompt for every line", output);
  return 0;
}

#include "runtime/startup.h"

#include <new>

#include "console/console.h"
#include "console/input_statement.h"
#include "console/key_source.h"
#include "console/line_editor.h"
#include "platform/byte_string.h"
#include "platform/cp437.h"
#include "platform/device_errors.h"
#include "platform/rounding.h"
#include "program/conversion.h"
#include "runtime/control.h"
#include "runtime/runtime.h"

namespace quilby {

namespace {

struct Run;
Run& the_run();

// What the program's statements run on. It keeps no references: it finds
// the parts of the run at the run's one static place, so that at every
// statement the compiler knows where each part lies and loads no reference
// to find it.
class Machine {
 public:
  // In line at every statement, as the run-time's hook is.
  [[gnu::always_inline]] inline void statement_hook();
  inline void locate(CodeLocation call);
  inline void clear_screen();
  [[gnu::always_inline]] inline void print_string(PlainText text, PrintSeparator separator);
  inline void print_single(float value, PrintSeparator separator);
  inline void input_statement(PlainText prompt, InputForm form, std::span<const InputField> fields);
};

// Everything of the run, in one place and alive until the process ends.
// The parts lie so that what start-up writes comes together: the small
// parts between the end of the read-ahead and the head of the console, not
// alone past the console's large buffers. Each part only keeps references
// to the others when it is made, so the console can be made last.
struct Run {
  Run(Platform& platform, StartOptions options)
      : runtime(platform, console, control, program::module),
        editor(console,
               keys.make(!platform.input_is_console(), console, platform, runtime, options.input_line_ends),
               runtime),
        console(platform, {.output_redirected = !platform.output_is_console(),
                           .input_redirected = !platform.input_is_console()}) {
    console.set_runtime(&runtime);
  }

  KeySources keys;  // made in place, beside the rest of the run
  Control control;
  Runtime runtime;
  LineEditor editor;
  Machine machine;
  Console console;
};

// The run's place: static storage, not the heap, so that a start allocates
// nothing, and the pages of its large buffers are touched only when they
// are used. A later start (in a test) makes its run over the one before:
// no part holds anything to give back (memory, a descriptor).
alignas(Run) unsigned char run_storage[sizeof(Run)];

Run& the_run() { return *std::launder(reinterpret_cast<Run*>(run_storage)); }

void Machine::statement_hook() { the_run().runtime.statement_hook(); }
void Machine::locate(CodeLocation call) { the_run().console.locate(call); }
void Machine::clear_screen() { the_run().console.clear_screen(); }
void Machine::print_string(PlainText text, PrintSeparator separator) {
  the_run().console.print_string(text, separator);
}
void Machine::print_single(float value, PrintSeparator separator) {
  the_run().console.print_single(value, separator);
}
void Machine::input_statement(PlainText prompt, InputForm form, std::span<const InputField> fields) {
  quilby::input_statement(the_run().console, the_run().editor, prompt, form, fields);
}

}  // namespace

std::string_view no87_text(std::string_view value) {
  const auto first = value.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view{} : value.substr(first);
}

ByteString no87_on_terminal(std::string_view text) {
  ByteString shown;
  shown.reserve(text.size() * 3);
  for (const char c : text) append_glyph(shown, static_cast<std::uint8_t>(c));
  return shown;
}

namespace {

// Where a failed write of the NO87 text is reported: the start of the
// program's code, before its first statement (so the report has no line).
constexpr CodeLocation start_up_call{program::code_segment, 0x0000, 0};

// Writes the NO87 text with its line end; the error number of a failed
// write, or 0. A write refused without an errno is a device I/O error.
int write_no87(Platform& platform, std::string_view text) {
  // On the terminal every byte shows as its glyph, as on the screen, so that
  // the value cannot send the terminal an escape sequence; a redirected
  // stream takes the bytes themselves.
  ByteString bytes = platform.output_is_console() ? no87_on_terminal(text) : ByteString(text);
  bytes += "\r\n";
  const WriteResult result =
      platform.write_output(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (result.written == bytes.size()) return 0;
  return result.error != 0 ? device_error_number(result.error) : error_device_io;
}

}  // namespace

void start(Platform& platform, StartOptions options) {
  // The run lives until the process exits, which never returns here. Making
  // it writes nothing.
  Run& run = *new (run_storage) Run(platform, options);

  // NO87 asks for arithmetic in software; this program's arithmetic is the
  // same either way. Its text is the only output of a successful start.
  int no87_error = 0;
  if (const auto value = platform.environment("NO87=")) {
    if (const std::string_view text = no87_text(*value); !text.empty()) {
      no87_error = write_no87(platform, text);
    }
  }
  set_rounding_to_nearest();

  platform.set_key_hook(&run.control);
  platform.take_over_console();
  // A lost NO87 text is lost output like any other.
  if (no87_error != 0) run.runtime.fatal_error(no87_error, start_up_call);
  program::conversion_main(run.machine);
}

}  // namespace quilby

#include "runtime/startup.h"

#include <cfenv>
#include <memory>

#include "console/console.h"
#include "console/input_statement.h"
#include "console/line_editor.h"
#include "program/conversion.h"
#include "runtime/control.h"
#include "runtime/runtime.h"

namespace quilby {

namespace {

// What the program's statements run on.
class Machine {
 public:
  Machine(Console& console, LineEditor& editor, Runtime& runtime)
      : console_(console), editor_(editor), runtime_(runtime) {}

  void statement_hook() { runtime_.statement_hook(); }
  void locate(CodeLocation call) { console_.locate(call); }
  void clear_screen() { console_.clear_screen(); }
  void print_string(std::string_view text, PrintSeparator separator) {
    console_.print_string(text, separator);
  }
  void print_single(float value, PrintSeparator separator) {
    console_.print_single(value, separator);
  }
  void input_statement(std::string_view prompt, InputForm form, std::span<const InputField> fields) {
    quilby::input_statement(console_, editor_, prompt, form, fields);
  }

 private:
  Console& console_;
  LineEditor& editor_;
  Runtime& runtime_;
};

// Everything of the run, in one place and alive until the process ends.
struct Run {
  Run(Platform& platform, StartOptions options)
      : console(platform, {.output_redirected = !platform.output_is_console(),
                           .input_redirected = !platform.input_is_console()}),
        runtime(platform, console, control, program::module),
        editor(console, platform, runtime, options.input_line_ends),
        machine(console, editor, runtime) {
    console.set_runtime(&runtime);
  }

  Control control;
  Console console;
  Runtime runtime;
  LineEditor editor;
  Machine machine;
};

}  // namespace

std::string_view no87_text(std::string_view value) {
  const auto first = value.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view{} : value.substr(first);
}

void start(Platform& platform, StartOptions options) {
  // NO87 asks for arithmetic in software; this program's arithmetic is the
  // same either way. Its text is the only output of a successful start.
  if (const auto value = platform.environment("NO87=")) {
    if (const std::string_view text = no87_text(*value); !text.empty()) {
      platform.write_output(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
      platform.write_output(reinterpret_cast<const std::uint8_t*>("\r\n"), 2);
    }
  }
  std::fesetround(FE_TONEAREST);

  // The run lives until the process exits, which never returns here.
  static std::unique_ptr<Run> run;
  run = std::make_unique<Run>(platform, options);
  platform.set_key_hook(&run->control);
  platform.take_over_console();
  program::conversion_main(run->machine);
}

}  // namespace quilby

#include "console/input_statement.h"

#include <algorithm>
#include <array>

#include "console/number_parse.h"
#include "errors/errors.h"

namespace quilby {

namespace {

constexpr std::size_t max_fields = 16;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Checks the whole line against the fields. Returns 0 when every field
// passed, the error number of a field that could not be converted, or -1
// when the line does not hold exactly the fields.
int check_line(std::string_view line, std::size_t field_count, std::span<float> held) {
  std::size_t position = 0;
  for (std::size_t field = 0; field < field_count; ++field) {
    const ParseResult number = parse_single(line, position);
    if (number.error != 0) return number.error;
    held[field] = number.value;
    position = number.position;
    while (position < line.size() && is_blank(line[position])) ++position;
    const bool at_end = position == line.size();
    const char c = at_end ? '\0' : line[position++];
    if (field + 1 == field_count) return at_end ? 0 : -1;
    if (at_end || c != ',') return -1;
  }
  return 0;
}

}  // namespace

void input_statement(Console& console, LineEditor& editor, PlainText prompt, InputForm form,
                     std::span<const InputField> fields) {
  std::array<float, max_fields> held{};
  const std::size_t field_count = std::min(fields.size(), max_fields);
  for (;;) {
    console.put_text(prompt);
    if (!form.no_question_mark) {
      console.put_char('?');
      console.put_char(' ');
    }
    const TypedLine line = editor.read_line();
    if (!form.stay_on_line) {
      console.new_line();
      // With only the output redirected, that new line went to the stream;
      // the row of the echo on the screen is ended as well.
      if (console.output_redirected() && !console.input_redirected()) {
        console.set_echo(EchoModes::screen_only);
        console.new_line();
        console.set_echo(EchoModes::none);
      }
    }
    const int result = check_line(line.view(), field_count, held);
    if (result == 0) {
      for (std::size_t field = 0; field < field_count; ++field) *fields[field].destination = held[field];
      return;
    }
    if (result > 0) {
      console.new_line();
      console.put_text(error_text(result));
    }
    console.new_line();
    console.put_text(redo_from_start_text);
    console.new_line();
  }
}

}  // namespace quilby

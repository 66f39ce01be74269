// The prompted input statement: writes the prompt, lets the user type one
// line, and stores the values only when every field of the line is valid.
// Bad entries are answered with "Redo from start" and the prompt again.
#pragma once

#include <span>
#include <string_view>

#include "console/console.h"
#include "console/line_editor.h"
#include "console/plain_text.h"

namespace quilby {

// The answer to a line that does not hold exactly the fields; the message
// table of the run-time holds it too.
inline constexpr PlainText redo_from_start_text{"Redo from start"};

struct InputForm {
  bool no_question_mark = false;  // clear: "? " follows the prompt
  bool stay_on_line = false;      // set: no new line after the entry
};

// One field of type Single and where its value goes.
struct InputField {
  float* destination;
};

// The prompt is a text of the program: plain, with no control byte.
void input_statement(Console& console, LineEditor& editor, PlainText prompt, InputForm form,
                     std::span<const InputField> fields);

}  // namespace quilby

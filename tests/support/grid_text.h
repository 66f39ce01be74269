// The text of a row of the screen grid, for tests.
#pragma once

#include <string>

#include "platform/screen_grid.h"

namespace quilby::testing {

// The characters of `row` from column `from` on, without trailing blanks.
inline std::string row_text(const ScreenGrid& grid, int row, int from = 1) {
  std::string text;
  for (int column = from; column <= screen_width; ++column) {
    text += static_cast<char>(grid.at(row, column).character);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace quilby::testing

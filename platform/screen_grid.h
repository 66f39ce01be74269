// The 80x25 grid of character cells that the Console writes and the terminal
// shows. It is plain data: the Console decides what goes where, the platform
// only draws it.
#pragma once

#include <array>
#include <cstdint>

namespace quilby {

inline constexpr int screen_width = 80;
inline constexpr int screen_height = 25;
inline constexpr std::uint8_t normal_attribute = 7;  // light grey on black

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = normal_attribute;
  friend constexpr bool operator==(Cell, Cell) = default;
};

enum class CursorShape : std::uint8_t { hidden, underline, block };

struct ScreenGrid {
  std::array<Cell, screen_width * screen_height> cells{};
  int cursor_row = 1;     // 1-based; the cell where the cursor is shown
  int cursor_column = 1;  // 1 to 80 (a full line shows it at its last cell)
  CursorShape cursor_shape = CursorShape::hidden;
  // Counts every scroll of the text window, so that a renderer can move what
  // the terminal already shows instead of drawing it again.
  std::uint64_t scrolls = 0;

  Cell& at(int row, int column) { return cells[index(row, column)]; }
  const Cell& at(int row, int column) const { return cells[index(row, column)]; }

  // The characters of one row, for tests and diagnostics.
  static constexpr std::size_t index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * screen_width + (column - 1));
  }
};

}  // namespace quilby

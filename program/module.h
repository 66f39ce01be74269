// The module descriptor that error reports read: the module's name and the
// program's line numbers, each with the statement at which it begins.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quilby {

struct LineEntry {
  std::uint16_t line;
  int statement;
};

struct ModuleDescriptor {
  std::string_view name;  // an 8-character field, blank-padded
  std::span<const LineEntry> line_table;
};

}  // namespace quilby

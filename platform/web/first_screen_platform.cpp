/*
 * Stores the first grid, whether shown directly or drawn from early text, before it calls the
 * stop, since nothing after that call runs.
 */
#include "platform/web/first_screen_platform.h"

#include <cstdlib>

#include "platform/web/web_platform.h"

namespace quilby::web {

bool FirstScreenPlatform::show(const ScreenGrid& grid) {
  first_ = grid;
  end();
}

WriteResult FirstScreenPlatform::write_output(const std::uint8_t* bytes, std::size_t count) {
  // After the take-over, bytes are dropped yet reported as written, so the run continues.
  if (taken_) return {count, 0, false};
  early_.write(bytes, count);
  first_ = early_.grid();
  end();
}

std::optional<std::string_view> FirstScreenPlatform::environment(std::string_view name_and_equals) const {
  return entry_value(environment_, name_and_equals);
}

void FirstScreenPlatform::end() {
  stop_();
  std::abort();  // a stop that came back
}

}  // namespace quilby::web

// The X window behind an SDL window, for the frame record (tests take
// screenshots of it and send it keys). Apart, because the X headers define
// names such as CursorShape as macros.
#pragma once

#include <SDL_video.h>

namespace quilby::window {

// 0 when the window is not on X.
unsigned long x11_window_id(SDL_Window* window);

}  // namespace quilby::window

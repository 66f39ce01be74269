/*
 * Gets a window's X11 id through SDL's window-manager query.
 */
#include "platform/window/x11_window_id.h"

#include <SDL_syswm.h>

namespace quilby::window {

unsigned long x11_window_id(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL requires the version set before the query.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    return static_cast<unsigned long>(info.info.x11.window);
  }
  return 0;
}

}  // namespace quilby::window

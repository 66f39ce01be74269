// The one platform of the page, which the program's entry point starts and
// the page's script talks to (page_bridge.cpp holds the functions it calls).
#pragma once

#include "platform/web/first_screen_platform.h"
#include "platform/web/web_platform.h"

namespace quilby::web {

WebPlatform& page_platform();
// The platform of the start run on the browser's thread as far as the
// first screen, which the page draws until the program shows its own.
FirstScreenPlatform& first_screen_platform();

}  // namespace quilby::web

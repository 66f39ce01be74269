// The one platform of the page, which the program's entry point starts and
// the page's script talks to (page_bridge.cpp holds the functions it calls).
#pragma once

#include "platform/web/web_platform.h"

namespace quilby::web {

WebPlatform& page_platform();

}  // namespace quilby::web

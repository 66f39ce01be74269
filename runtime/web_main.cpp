// quilby-web: the same program in a web page. The program runs on a thread
// of its own from here on; the browser's thread keeps the page (its keys,
// its frames). The page's address gives the settings, which the page hands
// over before the program starts: each one an entry of the environment,
// NAME=value, in UTF-8.
//
// Before the program's thread is there, the page runs the same start on
// its own thread as far as the first screen, and draws it
// (quilby_page_first_screen): the screen is up while the program's thread
// loads, and the program's first frame changes nothing on it.
#include <emscripten/emscripten.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/web/page_bridge.h"
#include "runtime/startup.h"

namespace {

// The page's settings in the program's bytes.
std::vector<std::string> settings;

// An entry's value as the program's bytes: each character as its code
// page 437 byte, '?' for one that code page 437 lacks.
std::string to_cp437(std::string_view utf8) {
  std::string bytes;
  const auto* data = reinterpret_cast<const std::uint8_t*>(utf8.data());
  for (std::size_t at = 0; at < utf8.size();) {
    const quilby::Utf8Char c = quilby::decode_utf8(data + at, utf8.size() - at);
    at += c.length;
    const auto byte = c.status == quilby::Utf8Char::Status::valid
                          ? quilby::unicode_to_cp437(c.code_point)
                          : std::nullopt;
    bytes += static_cast<char>(byte.value_or('?'));
  }
  return bytes;
}

}  // namespace

int main() {
  quilby::web::WebPlatform& platform = quilby::web::page_platform();
  platform.set_environment(settings);
  quilby::start(platform);
}

extern "C" {

// One of the page's settings, NAME=value in UTF-8; all of them come before
// either start.
EMSCRIPTEN_KEEPALIVE void quilby_page_setting(const char* entry) { settings.push_back(to_cp437(entry)); }

// The start on the browser's thread, as far as the first screen; it never
// returns, its stack unwound to the page's script at its first show.
EMSCRIPTEN_KEEPALIVE void quilby_page_first_screen() {
  quilby::web::FirstScreenPlatform& platform = quilby::web::first_screen_platform();
  platform.set_environment(settings);
  quilby::start(platform);
}

}  // extern "C"

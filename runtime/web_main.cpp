// quilby-web: the same program in a web page. The program runs on a thread
// of its own from here on; the browser's thread keeps the page (its keys,
// its frames). The page's address gives the settings, as the arguments of
// this entry: each one an entry of the environment, NAME=value, in UTF-8.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/web/page_bridge.h"
#include "runtime/startup.h"

namespace {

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

int main(int argc, char** argv) {
  const std::span<const char* const> arguments(
      argv + (argc > 0 ? 1 : 0), static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  std::vector<std::string> environment;
  for (const char* entry : arguments) environment.push_back(to_cp437(entry));
  quilby::web::WebPlatform& platform = quilby::web::page_platform();
  platform.set_environment(std::move(environment));
  quilby::start(platform);
}

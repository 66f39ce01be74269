// The page's printer as a text to save: glyphs in UTF-8, CR LF line ends.
#include "platform/web/printer_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quilby::web {
namespace {

TEST(PrinterText, CharactersAndLineEnds) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string text;
  };
  const Case cases[] = {
      {"nothing", {}, ""},
      {"a line and its end", {'2', '.', '5', '\r'}, "2.5\r\n"},
      {"tab, line feed and form feed as they are", {'\t', 'a', '\n', '\f'}, "\ta\n\f"},
      {"the bell is not printed", {'a', 7, 'b'}, "ab"},
      {"code page 437 glyphs", {0x82, 0xDB, 0x01, 0xFF}, "\xC3\xA9\xE2\x96\x88\xE2\x98\xBA\x20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(printer_text(c.bytes), c.text);
  }
}

}  // namespace
}  // namespace quilby::web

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

// The page converts the printer a part at a time: every byte's text stands
// alone, so the parts' texts make the whole text wherever the bytes are cut.
TEST(PrinterText, PartsMakeTheWholeText) {
  std::vector<std::uint8_t> bytes;
  for (int byte = 0; byte < 256; ++byte) bytes.push_back(static_cast<std::uint8_t>(byte));
  bytes.insert(bytes.end(), {'\r', '\n', '\r', '\r', 7, 0xDB});
  const std::string whole = printer_text(bytes);
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    const std::span<const std::uint8_t> all(bytes);
    EXPECT_EQ(printer_text(all.first(cut)) + printer_text(all.subspan(cut)), whole) << "cut at " << cut;
  }
}

}  // namespace
}  // namespace quilby::web

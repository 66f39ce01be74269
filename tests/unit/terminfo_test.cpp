/*
 * Checks the terminfo reader against what infocmp prints for installed entries, against a small
 * entry built byte by byte, and against cut and randomly altered copies of both kinds. The
 * remaining tests decide which terminal names may be looked up and, in a temporary directory tree,
 * which file a name leads to. The strings read from an Entry are views into the bytes it was
 * parsed from, so those bytes stay in a named string while the views are in use. The comparison
 * with infocmp depends on the machine: terminals that lack an entry or infocmp output are passed
 * over.
 */
#include "platform/terminal/terminfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/terminfo_keys.h"

namespace {

using quilby::terminfo::Entry;
using quilby::terminfo::Places;

// The terminals the keys were tried in, by the $TERM each sets, and the
// Linux console.
const std::vector<std::string>& tried_terminals() {
  static const std::vector<std::string> names = {
      "xterm",          "xterm-256color", "st-256color",      "rxvt-unicode-256color", "linux",
      "tmux-256color", "screen-256color", "xterm-kitty",     "mlterm",                "vte-256color",
      "konsole-256color"};
  return names;
}

// Looks the name up with no place given by the test, so the result depends on what is installed.
// It is empty when no entry is found, which the callers check before parsing.
std::string system_entry(const std::string& name) {
  return std::string(quilby::terminfo::read_entry(name, Places{}));
}

// infocmp's text of a string capability back to its bytes (term(5)).
std::string unescape(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A caret or backslash that ends the text has nothing to escape, so it falls through to the
    // last branch and is copied as it is.
    if (c == '^' && i + 1 < text.size()) {
      const char next = text[++i];
      // Masking with 0x1f gives the control character: ^[ is 0x5b, which becomes 0x1b. ^? needs
      // its own case because the mask would turn 0x3f into 0x1f and not into DEL.
      bytes += next == '?' ? '\x7f' : static_cast<char>(next & 0x1f);
    } else if (c == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      switch (next) {
        case 'E': case 'e': bytes += '\x1b'; break;
        case 'n': case 'l': bytes += '\n'; break;
        case 'r': bytes += '\r'; break;
        case 't': bytes += '\t'; break;
        case 'b': bytes += '\b'; break;
        case 'f': bytes += '\f'; break;
        case 's': bytes += ' '; break;
        default:
          if (next >= '0' && next <= '7') {
            int value = 0;
            std::size_t digits = 0;
            // Stepping i back lets the loop read the first digit again through i + 1. It stops
            // after three digits or at the first other character, with i on the last digit used,
            // so the outer loop goes on right behind it. For \033 the value runs 0, 3, 27, which
            // is ESC.
            for (--i; digits < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7'; ++digits) {
              value = value * 8 + (text[++i] - '0');
            }
            // A NUL would end a string in the compiled entry, so terminfo writes \0 for the byte
            // 0x80.
            bytes += value == 0 ? '\x80' : static_cast<char>(value);
          } else {
            bytes += next;  // \\ \^ \, \:
          }
      }
    } else {
      bytes += c;
    }
  }
  return bytes;
}

// Every string capability of an entry as infocmp shows it; nothing when
// infocmp is not there.
std::optional<std::map<std::string, std::string>> infocmp_strings(const std::string& name) {
  // -1 puts one capability on a line, which the parsing below relies on, and -x adds the extended
  // names. The name goes into the shell command unquoted, so it has to be a plain word like those
  // in tried_terminals().
  FILE* pipe = ::popen(("infocmp -x -1 " + name + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string text;
  char block[4096];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;) text.append(block, got);
  // The exit status is known only after pclose. It is not zero when the shell finds no infocmp or
  // infocmp finds no entry, and both count as nothing to compare with.
  if (::pclose(pipe) != 0 || text.empty()) return std::nullopt;
  std::map<std::string, std::string> strings;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    // Capability lines are indented with a tab; the comment and the line of terminal names are
    // not, and are dropped here.
    if (line.empty() || line[0] != '\t') continue;
    line.remove_prefix(1);
    // Only the separator at the end of the line goes: a comma within a value is written as \, and
    // is left to unescape().
    if (!line.empty() && line.back() == ',') line.remove_suffix(1);
    const std::size_t equals = line.find('=');
    // Booleans such as am, numbers such as cols#80 and cancelled capabilities such as kLFT5@ have
    // no equals sign. The first one ends the name, so a value may hold more of them.
    if (equals == std::string_view::npos) continue;
    strings[std::string(line.substr(0, equals))] = unescape(line.substr(equals + 1));
  }
  return strings;
}

// The reader against infocmp, capability by capability: the numbers of the
// standard ones, the extended names, both number formats.
TEST(TerminfoEntry, ReadsEveryKeyCapabilityAsInfocmpShowsIt) {
  std::size_t compared = 0;
  for (const std::string& name : tried_terminals()) {
    SCOPED_TRACE(name);
    const std::string file = system_entry(name);
    const std::optional<std::map<std::string, std::string>> shown = infocmp_strings(name);
    if (file.empty() || !shown) continue;
    const std::optional<Entry> entry = Entry::parse(file);
    ASSERT_TRUE(entry.has_value());
    for (const quilby::KeyCapability& capability : quilby::key_capabilities()) {
      SCOPED_TRACE(std::string(capability.name));
      const std::optional<std::string_view> read = capability.index == quilby::KeyCapability::none
                                                       ? entry->extended_string(capability.name)
                                                       : entry->string(capability.index);
      const auto found = shown->find(std::string(capability.name));
      if (found == shown->end()) {
        // Checked in this direction too, so that a reader that finds strings the entry does not
        // have fails.
        EXPECT_FALSE(read.has_value());
      } else {
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(std::string(*read), found->second);
        ++compared;
      }
    }
  }
  if (compared == 0) GTEST_SKIP() << "no terminfo entry or no infocmp: install ncurses-base, ncurses-term and stterm";
}

// A legacy entry made by hand: names, two booleans (so the numbers start
// after a pad byte), one number, strings present, absent, cancelled and
// unterminated.
std::string handmade_entry() {
  std::string file;
  // Writes the low byte first, as the format stores its numbers. Negative values come out in two's
  // complement: -1 as ff ff and -2 as fe ff.
  auto put16 = [&](int value) {
    file += static_cast<char>(value & 0xff);
    file += static_cast<char>((value >> 8) & 0xff);
  };
  const std::string names = "hand|made";  // 9 bytes and its NUL: with 2 booleans, odd
  // The length is given because the literal holds NULs. Its 10 bytes are 5 for the first string
  // with its NUL, 4 for the second, and the literal's own closing NUL, so the unterminated string
  // starts at offset 10.
  const std::string table = std::string("\x1b[3~\0\x1b[H\0", 10) + "\x1b[9";
  // Octal 0432 is 0x011a, the magic number of the format with 16-bit numbers. The six values from
  // here on make up the 12-byte header.
  put16(0432);
  put16(static_cast<int>(names.size() + 1));
  put16(3);  // booleans
  put16(1);  // numbers
  put16(4);  // strings
  put16(static_cast<int>(table.size()));
  file += names;
  file += '\0';
  // These three bytes end at offset 12 + 10 + 3 = 25, so the pad byte after them is what puts the
  // number at the even offset 26.
  file += std::string("\1\0\1", 3);
  file += '\0';  // the pad to an even offset
  put16(80);
  put16(0);   // 0: "\e[3~"
  put16(-1);  // 1: absent
  put16(-2);  // 2: cancelled
  put16(10);  // 3: "\e[9" without its NUL
  file += table;
  return file;
}

TEST(TerminfoEntry, HandmadeLegacyEntry) {
  const std::string file = handmade_entry();
  const std::optional<Entry> entry = Entry::parse(file);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->string(0), std::optional<std::string_view>("\x1b[3~"));
  EXPECT_FALSE(entry->string(1).has_value());
  EXPECT_FALSE(entry->string(2).has_value());
  // The offset is valid, but the table ends before a NUL does, so the string counts as absent. The
  // next check asks for an index one past the four strings the header declares.
  EXPECT_FALSE(entry->string(3).has_value());
  EXPECT_FALSE(entry->string(4).has_value());
  EXPECT_FALSE(entry->extended_string("kLFT5").has_value());
  // Not an entry: another magic, or too short for its own counts.
  std::string other = file;
  other[0] = 0x1b;
  EXPECT_FALSE(Entry::parse(other).has_value());
  // One byte less leaves 12 of the 13 bytes that the header gives for the string table.
  EXPECT_FALSE(Entry::parse(file.substr(0, file.size() - 1)).has_value());
  EXPECT_FALSE(Entry::parse({}).has_value());
}

// Every prefix and many corrupted copies of real entries: no read outside
// the bytes (the sanitizers watch), and what is found lies inside them.
TEST(TerminfoEntry, BrokenFilesAreReadSafely) {
  // The handmade entry keeps this test at work on machines where neither of the installed entries
  // is found.
  std::vector<std::string> files = {handmade_entry()};
  for (const char* name : {"xterm-256color", "rxvt-unicode-256color"}) {
    const std::string file = system_entry(name);
    if (!file.empty()) files.push_back(file);
  }
  // A fixed seed makes the same copies on each run over the same entries, so a failure can be
  // repeated.
  std::mt19937 random(20);
  for (const std::string& original : files) {
    std::vector<std::string> broken;
    for (std::size_t size = 0; size < original.size(); ++size) broken.push_back(original.substr(0, size));
    for (int i = 0; i < 2000; ++i) {
      std::string copy = original;
      for (int flips = 0; flips < 3; ++flips) {
        // Positions may repeat and the new byte may equal the old one, so a copy differs in at
        // most three bytes.
        const std::size_t at = random() % copy.size();
        copy[at] = static_cast<char>(random());
      }
      broken.push_back(copy);
    }
    for (const std::string& bytes : broken) {
      const std::optional<Entry> entry = Entry::parse(bytes);
      // Being refused is a fine result for a broken file. Only what parse accepts is read further.
      if (!entry) continue;
      for (const quilby::KeyCapability& capability : quilby::key_capabilities()) {
        const std::optional<std::string_view> read = capability.index == quilby::KeyCapability::none
                                                         ? entry->extended_string(capability.name)
                                                         : entry->string(capability.index);
        if (!read) continue;
        ASSERT_GE(read->data(), bytes.data());
        // The end may equal the end of the bytes, since it points one past the last character of
        // the view.
        ASSERT_LE(read->data() + read->size(), bytes.data() + bytes.size());
      }
    }
  }
}

TEST(TerminfoSearch, TerminalNamesThatCouldLeaveTheDirectoriesAreRefused) {
  struct Case {
    std::string name;
    bool usable;
  };
  const std::vector<Case> cases = {
      {"xterm", true},       {"st-256color", true},  {"xterm+256", true}, {"rxvt-unicode", true},
      {"", false},           {"../../etc/passwd", false}, {"a/b", false}, {".terminfo", false},
      {"..", false},         {"xterm\n", false},     {"x term", false},   {std::string(129, 'x'), false},
      {"x\x7f", false},      {"\xc3\xa9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quilby::terminfo::usable_terminal_name(c.name), c.usable);
  }
}

// Gives each test its own empty directory under /tmp, removed afterwards. Paths passed to dir()
// and put() are relative to it.
class TerminfoPlaces : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/quilby_terminfo_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

  std::string dir(const std::string& path) {
    std::system(("mkdir -p '" + root_ + "/" + path + "'").c_str());
    return root_ + "/" + path;
  }
  // The path needs a directory part, because everything before the last slash is created as
  // directories. The temporary stream is closed at the end of its statement, so the file is
  // complete when put() returns.
  void put(const std::string& path, const std::string& bytes) {
    const std::size_t slash = path.rfind('/');
    dir(path.substr(0, slash));
    std::ofstream(root_ + "/" + path, std::ios::binary) << bytes;
  }

  std::string root_;
};

TEST_F(TerminfoPlaces, FirstPlaceThatHoldsTheEntryWins) {
  put("info/q/quilby-test", "from TERMINFO");
  put("home/.terminfo/q/quilby-test", "from the home");
  put("home/.terminfo/q/quilby-home", "from the home");
  // Entries lie in a subdirectory named after the first character of the terminal name, either as
  // the letter or as its code in hexadecimal: q is 0x71.
  put("dirs2/71/quilby-dirs", "from the second of TERMINFO_DIRS, by hexadecimal");
  put("dirs1/q/quilby-both", "from the first of TERMINFO_DIRS");
  put("dirs2/q/quilby-both", "from the second of TERMINFO_DIRS");
  const std::string info = dir("info");
  const std::string home = dir("home");
  // The double colon leaves an empty element between the two directories. quilby-dirs exists only
  // in the second, so finding it shows that the search goes on past the empty one.
  const std::string dirs = dir("dirs1") + "::" + dir("dirs2");
  // The three strings are named variables so that the pointers from c_str() stay valid through all
  // the look-ups below.
  const Places places{info.c_str(), home.c_str(), dirs.c_str()};
  EXPECT_EQ(quilby::terminfo::read_entry("quilby-test", places), "from TERMINFO");
  EXPECT_EQ(quilby::terminfo::read_entry("quilby-home", places), "from the home");
  EXPECT_EQ(quilby::terminfo::read_entry("quilby-dirs", places), "from the second of TERMINFO_DIRS, by hexadecimal");
  EXPECT_EQ(quilby::terminfo::read_entry("quilby-both", places), "from the first of TERMINFO_DIRS");
  EXPECT_EQ(quilby::terminfo::read_entry("quilby-none", places), "");
  // A name that climbs out of the directory is not looked up.
  put("info/q/secret", "not an entry");
  // info/x is created by dir(), so the climbing path would really lead to info/q/secret; the empty
  // result therefore comes from refusing the name and not from a missing file.
  EXPECT_EQ(quilby::terminfo::read_entry("../q/secret", Places{dir("info/x").c_str(), nullptr, nullptr}), "");
}

TEST_F(TerminfoPlaces, OnlyRegularFilesOfBoundedSizeAreRead) {
  const std::string info = dir("info");
  dir("info/q/quilby-directory");
  ASSERT_EQ(::mkfifo((dir("info/q") + "/quilby-fifo").c_str(), 0600), 0);
  // One byte over the limit gives nothing at all, not a shortened entry, while the file of exactly
  // largest_entry bytes is read whole.
  put("info/q/quilby-large", std::string(quilby::terminfo::largest_entry + 1, 'x'));
  put("info/q/quilby-largest", std::string(quilby::terminfo::largest_entry, 'x'));
  const Places places{info.c_str(), nullptr, nullptr};
  EXPECT_EQ(quilby::terminfo::read_entry("quilby-directory", places), "");
  EXPECT_EQ(quilby::terminfo::read_entry("quilby-fifo", places), "");  // and does not wait for a writer
  EXPECT_EQ(quilby::terminfo::read_entry("quilby-large", places), "");
  EXPECT_EQ(quilby::terminfo::read_entry("quilby-largest", places).size(), quilby::terminfo::largest_entry);
}

}  // namespace

// The keys of each terminal that was tried, as its terminfo entry describes
// them, through the decoder and the key table: every key string gives the
// action that the key table gives its key. The entries come from Debian's
// ncurses-base, ncurses-term and stterm.
#include "platform/terminal/terminfo_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/key_table.h"
#include "platform/key_decoder.h"
#include "platform/terminal/terminfo.h"

namespace {

using quilby::EditAction;
using A = quilby::EditAction;

// What each key capability does in the line editor, by the key table: the
// key named, with Shift, Ctrl or Alt as the capability says.
std::optional<EditAction> expected_action(std::string_view name) {
  static const std::map<std::string_view, EditAction> plain = {
      {"kdch1", A::delete_under}, {"kcud1", A::bell},  {"khome", A::start_of_line},
      {"kich1", A::insert_toggle}, {"kcub1", A::left}, {"knp", A::bell},
      {"kpp", A::bell},           {"kcuf1", A::right}, {"kcuu1", A::bell},
      {"kend", A::end_of_line},   {"kcbt", A::bell},   {"kent", A::accept},
      {"kind", A::bell},
      {"kri", A::bell},
      // Shift does what the key does.
      {"kDC", A::delete_under},   {"kEND", A::end_of_line}, {"kHOM", A::start_of_line},
      {"kIC", A::insert_toggle},  {"kLFT", A::left},        {"kNXT", A::bell},
      {"kPRV", A::bell},          {"kRIT", A::right},       {"kUP", A::bell},
      {"kDN", A::bell},
  };
  // Ctrl (5, and 6 with Shift as well).
  static const std::map<std::string_view, EditAction> with_ctrl = {
      {"kDC", A::discard}, {"kEND", A::delete_to_end}, {"kHOM", A::bell},
      {"kIC", A::discard}, {"kLFT", A::word_left},     {"kRIT", A::word_right},
      {"kUP", A::discard}, {"kDN", A::discard},        {"kNXT", A::bell},
      {"kPRV", A::bell},
  };
  if (const auto found = plain.find(name); found != plain.end()) return found->second;
  if (name.size() > 2 && name[0] == 'k' && name[1] == 'f') return A::no_effect;  // kf1 to kf12
  const char digit = name.back();
  const auto found = with_ctrl.find(name.substr(0, name.size() - 1));
  if (found == with_ctrl.end()) return std::nullopt;
  if (digit == '5' || digit == '6') return found->second;
  if (digit == '3' || digit == '4' || digit == '7') return A::discard;  // Alt with a key without a code
  return std::nullopt;
}

// The one key press that `bytes` decode to.
std::optional<quilby::Key> decoded_key(std::string_view bytes, const quilby::KeyStrings& strings) {
  quilby::KeyDecoder decoder(127, strings);
  EXPECT_EQ(decoder.push(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), bytes.size());
  std::vector<quilby::KeyEvent> events;
  for (quilby::Decoded d = decoder.next_forced(); d.status != quilby::Decoded::Status::empty; d = decoder.next_forced()) {
    if (d.status == quilby::Decoded::Status::key) events.push_back(d.event);
  }
  if (events.size() != 1 || !events[0].pressed) return std::nullopt;
  return events[0].key;
}

std::string visible(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) text += c == '\x1b' ? std::string("\\E") : std::string(1, c);
  return text;
}

// The keys that only a terminal's own description makes known: the
// built-in tables read these bytes otherwise.
const std::set<std::pair<std::string, std::string>>& only_from_the_entry() {
  static const std::set<std::pair<std::string, std::string>> keys = {
      {"linux", "kcbt"},  // ESC Tab: Alt+Tab to the tables
  };
  return keys;
}

TEST(TerminfoKeys, EveryKeyOfEveryTriedTerminalDoesWhatTheKeyTableSays) {
  const std::vector<std::string> terminals = {
      "xterm",          "xterm-256color", "st-256color",     "rxvt-unicode-256color", "linux",
      "tmux-256color", "screen-256color", "xterm-kitty",    "mlterm",                "vte-256color",
      "konsole-256color"};
  std::size_t checked = 0;
  std::vector<std::string> missing;
  for (const std::string& terminal : terminals) {
    SCOPED_TRACE(terminal);
    const auto file = quilby::terminfo::read_entry(terminal, quilby::terminfo::Places{});
    const std::optional<quilby::terminfo::Entry> entry = quilby::terminfo::Entry::parse(file);
    if (!entry) {
      missing.push_back(terminal);
      continue;
    }
    const quilby::KeyStrings strings = quilby::key_strings_of(*entry);
    for (const quilby::KeyCapability& capability : quilby::key_capabilities()) {
      const std::optional<std::string_view> bytes = capability.index == quilby::KeyCapability::none
                                                        ? entry->extended_string(capability.name)
                                                        : entry->string(capability.index);
      if (!bytes || bytes->empty() || (*bytes)[0] != '\x1b') continue;
      SCOPED_TRACE(std::string(capability.name) + "=" + visible(*bytes));
      const std::optional<EditAction> expected = expected_action(capability.name);
      ASSERT_TRUE(expected.has_value());
      const std::optional<quilby::Key> key = decoded_key(*bytes, strings);
      ASSERT_TRUE(key.has_value());
      EXPECT_EQ(quilby::classify_key(*key).action, *expected);
      // The built-in tables alone, as on a remote host without the entry.
      if (only_from_the_entry().count({terminal, std::string(capability.name)}) != 0) continue;
      const std::optional<quilby::Key> built_in = decoded_key(*bytes, quilby::KeyStrings{});
      EXPECT_TRUE(built_in.has_value() && quilby::classify_key(*built_in).action == *expected)
          << "the built-in tables read it otherwise";
      ++checked;
    }
  }
  if (checked == 0) GTEST_SKIP() << "no terminfo entry found: install ncurses-base, ncurses-term and stterm";
  for (const std::string& terminal : missing) std::printf("not installed, not tried: %s\n", terminal.c_str());
}

// The Linux console's keys as console_codes(4) gives them, with and without
// its entry: F1 to F5 as CSI [ A to E, Home and End as CSI 1 ~ and CSI 4 ~.
TEST(TerminfoKeys, LinuxConsoleKeys) {
  const auto file = quilby::terminfo::read_entry("linux", quilby::terminfo::Places{});
  const std::optional<quilby::terminfo::Entry> entry = quilby::terminfo::Entry::parse(file);
  const quilby::KeyStrings with_entry = entry ? quilby::key_strings_of(*entry) : quilby::KeyStrings{};
  const std::vector<std::pair<std::string_view, EditAction>> keys = {
      {"\x1b[[A", A::no_effect},        {"\x1b[[B", A::no_effect}, {"\x1b[[C", A::no_effect},
      {"\x1b[[D", A::no_effect},        {"\x1b[[E", A::no_effect}, {"\x1b[1~", A::start_of_line},
      {"\x1b[4~", A::end_of_line},      {"\x1b[2~", A::insert_toggle}, {"\x1b[3~", A::delete_under},
      {"\x1b[5~", A::bell},             {"\x1b[6~", A::bell},      {"\x1b[D", A::left},
      {"\x1b[C", A::right},             {"\x1b[17~", A::no_effect}, {"\x1b[24~", A::no_effect},
  };
  for (const quilby::KeyStrings& strings : {quilby::KeyStrings{}, with_entry}) {
    for (const auto& [bytes, action] : keys) {
      SCOPED_TRACE(visible(bytes));
      const std::optional<quilby::Key> key = decoded_key(bytes, strings);
      ASSERT_TRUE(key.has_value());
      EXPECT_EQ(quilby::classify_key(*key).action, action);
    }
  }
  if (!entry) GTEST_SKIP() << "the linux entry (ncurses-base) is not installed: only the built-in tables were tried";
}

}  // namespace

namespace {

// The keypad transmit mode is asked for where the entry names xterm's form
// of it, and never without an entry.
TEST(TerminfoKeys, KeypadTransmitModeWhereTheEntryNamesIt) {
  const std::vector<std::pair<std::string, bool>> terminals = {
      {"st-256color", true},     {"xterm-256color", true}, {"tmux-256color", true},
      {"rxvt-unicode-256color", false}, {"linux", false}, {"xterm-kitty", false},
  };
  bool any = false;
  for (const auto& [terminal, keypad] : terminals) {
    SCOPED_TRACE(terminal);
    if (quilby::terminfo::read_entry(terminal, quilby::terminfo::Places{}).empty()) continue;
    any = true;
    const quilby::TerminalDescription description =
        quilby::describe_terminal(terminal, quilby::terminfo::Places{});
    EXPECT_EQ(description.keypad_transmit, keypad);
    EXPECT_FALSE(description.keys.empty());
  }
  const quilby::TerminalDescription none = quilby::describe_terminal("quilby-no-such-terminal", {});
  EXPECT_FALSE(none.keypad_transmit);
  EXPECT_TRUE(none.keys.empty());
  if (!any) GTEST_SKIP() << "no terminfo entry found: install ncurses-base, ncurses-term and stterm";
}

}  // namespace

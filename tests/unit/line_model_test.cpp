// The edit commands over the line model: the line and position they leave,
// and the change record the redraw gets (for a rewrite the first position
// that may have changed, with the old position and length).
#include "console/line_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "console/byte_words.h"

namespace quilby {

// For the failure messages.
inline std::ostream& operator<<(std::ostream& out, const LineChange& change) {
  return out << "{kind " << static_cast<int>(change.kind) << ", start " << change.start << ", old position "
             << change.old_position << ", old length " << change.old_length << "}";
}

namespace {

using Kind = LineChange::Kind;

LineModel line_of(std::string_view text, int position, bool insert_mode = false) {
  LineModel line;
  text.copy(reinterpret_cast<char*>(line.bytes.data()), text.size());
  line.length = static_cast<int>(text.size());
  line.position = position;
  line.insert_mode = insert_mode;
  return line;
}

std::string text_of(const LineModel& line) {
  return {reinterpret_cast<const char*>(line.bytes.data()), static_cast<std::size_t>(line.length)};
}

TEST(LineModel, EditingActions) {
  struct Case {
    const char* what;
    std::string text;
    int position;
    bool insert_mode;
    EditAction action;
    std::string text_after;
    int position_after;
    LineChange change;
  };
  using enum EditAction;
  const Case cases[] = {
      // Moves: only the position, nothing rewritten.
      {"left", "abc", 2, false, left, "abc", 1, {Kind::move, 2, 2, 3}},
      {"left at the start", "abc", 0, false, left, "abc", 0, {}},
      {"right", "abc", 1, false, right, "abc", 2, {Kind::move, 1, 1, 3}},
      {"right at the end is the editor's", "abc", 3, false, right, "abc", 3, {}},
      {"word right over two blanks", "abc  def", 0, false, word_right, "abc  def", 5, {Kind::move, 0, 0, 8}},
      {"word left back", "abc  def", 5, false, word_left, "abc  def", 0, {Kind::move, 5, 5, 8}},
      {"word left from inside a word", "abc  def", 6, false, word_left, "abc  def", 5, {Kind::move, 6, 6, 8}},
      {"word right to the end", "abc  def", 5, false, word_right, "abc  def", 8, {Kind::move, 5, 5, 8}},
      {"word right split by punctuation", "1.5e3", 0, false, word_right, "1.5e3", 2, {Kind::move, 0, 0, 5}},
      {"word left at the start", "abc", 0, false, word_left, "abc", 0, {}},
      // Home and End rewrite from the old position.
      {"start of line", "abcd", 2, false, start_of_line, "abcd", 0, {Kind::rewrite, 2, 2, 4}},
      {"end of line", "abcd", 1, false, end_of_line, "abcd", 4, {Kind::rewrite, 1, 1, 4}},
      // Deletions.
      {"backspace inside", "abcd", 3, false, delete_left, "abd", 2, {Kind::rewrite, 2, 3, 4}},
      {"backspace at the start takes the byte under", "123", 0, false, delete_left, "23", 0,
       {Kind::rewrite, 0, 0, 3}},
      {"backspace on an empty line", "", 0, false, delete_left, "", 0, {}},
      {"del", "1234", 0, false, delete_under, "234", 0, {Kind::rewrite, 0, 0, 4}},
      {"del at the end", "12", 2, false, delete_under, "12", 2, {}},
      {"cut at the cursor", "1234", 1, false, delete_to_end, "1", 1, {Kind::rewrite, 1, 1, 4}},
      {"erase", "abc", 2, false, erase_line, "", 0, {Kind::rewrite, 0, 2, 3}},
      // Tab: blanks to the next multiple of 8, as a run.
      {"tab at 0", "", 0, false, tab, "        ", 8, {Kind::rewrite, 0, 0, 0}},
      {"tab at 5 overwrites", "abcdefghij", 5, false, tab, "abcde   ij", 8, {Kind::rewrite, 5, 5, 10}},
      {"tab inserts", "ab", 0, true, tab, "        ab", 8, {Kind::rewrite, 0, 0, 2}},
      // Not edits of the line.
      {"accept", "ab", 1, false, accept, "ab", 1, {}},
      {"bell", "ab", 1, false, bell, "ab", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LineModel line = line_of(c.text, c.position, c.insert_mode);
    EXPECT_EQ(edit(line, c.action), c.change);
    EXPECT_EQ(text_of(line), c.text_after);
    EXPECT_EQ(line.position, c.position_after);
  }
}

TEST(LineModel, InsertToggleChangesOnlyTheMode) {
  LineModel line = line_of("ab", 1);
  EXPECT_EQ(edit(line, EditAction::insert_toggle), LineChange{});
  EXPECT_TRUE(line.insert_mode);
  EXPECT_EQ(edit(line, EditAction::insert_toggle), LineChange{});
  EXPECT_FALSE(line.insert_mode);
  EXPECT_EQ(text_of(line), "ab");
}

// A run goes in whole or not at all: refused runs ring and leave the line.
TEST(LineModel, RunsAgainstTheLimit) {
  struct Case {
    const char* what;
    int length;  // of a line of 'a'
    int position;
    bool insert_mode;
    int run;  // bytes of 'x'
    bool refused;
  };
  const Case cases[] = {
      {"inserting up to the limit", 250, 0, true, 5, false},
      {"inserting past the limit", 250, 0, true, 6, true},
      {"overwriting inside a full line", 255, 10, false, 16, false},
      {"overwriting past the end", 250, 245, false, 11, true},
      {"overwriting up to the end", 250, 245, false, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LineModel line = line_of(std::string(static_cast<std::size_t>(c.length), 'a'), c.position, c.insert_mode);
    const LineModel before = line;
    const std::string run(static_cast<std::size_t>(c.run), 'x');
    const LineChange change = place_run(line, reinterpret_cast<const std::uint8_t*>(run.data()), c.run);
    if (c.refused) {
      EXPECT_EQ(change, LineChange{Kind::bell});
      EXPECT_EQ(text_of(line), text_of(before));
      EXPECT_EQ(line.position, before.position);
    } else {
      EXPECT_EQ(change, (LineChange{Kind::rewrite, c.position, c.position, c.length}));
      EXPECT_EQ(line.position, c.position + c.run);
      EXPECT_EQ(text_of(line).substr(static_cast<std::size_t>(c.position), run.size()), run);
      EXPECT_EQ(line.length, c.insert_mode ? c.length + c.run : std::max(c.length, c.position + c.run));
    }
  }
}

// A short run is copied whole, every length from 0 to 16, and not a byte
// before or after it is touched.
TEST(LineModel, ShortRunCopiedExactly) {
  std::array<std::uint8_t, 32> from{};
  for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<std::uint8_t>('a' + i);
  for (std::size_t count = 0; count <= 16; ++count) {
    SCOPED_TRACE(count);
    std::array<std::uint8_t, 32> to{};
    to.fill('.');
    byte_words::copy_short_run(to.data() + 3, from.data() + 5, count);
    std::array<std::uint8_t, 32> expected{};
    expected.fill('.');
    std::copy_n(from.begin() + 5, count, expected.begin() + 3);
    EXPECT_EQ(to, expected);
  }
}

}  // namespace
}  // namespace quilby

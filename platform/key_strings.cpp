/*
 * Keeps a table of escape sequences with the key each stands for, and compares incoming bytes with
 * it. Adding admits a string only if it is one complete sequence by the grammar at the top, which
 * makes the set prefix-free. Matching relies on that: it can stop at the first complete hit,
 * whatever the order of adding.
 */
#include "platform/key_strings.h"

#include <algorithm>
#include <cstring>

namespace quilby {
namespace {

constexpr char esc = '\x1b';

constexpr bool is_final(char c) { return c >= 0x40 && c <= 0x7E; }
constexpr bool is_parameter_or_intermediate(char c) { return c >= 0x20 && c <= 0x3F; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ESC [ parameters final, or the rxvt family's ESC [ digits $.
bool whole_csi(std::string_view rest) {
  if (rest.empty()) return false;
  const char last = rest.back();
  const std::string_view middle = rest.substr(0, rest.size() - 1);
  const auto digits_end = std::find_if_not(middle.begin(), middle.end(), is_digit);
  const bool digits_then_dollar = digits_end != middle.begin() && digits_end != middle.end() && *digits_end == '$';
  // So "24$" passes, while "$" and "2;5$" do not.
  if (last == '$') return !middle.empty() && digits_end == middle.end();
  // The decoder ends ESC [ digits $ at its '$': nothing longer begins so.
  return is_final(last) && !digits_then_dollar &&
         std::all_of(middle.begin(), middle.end(), is_parameter_or_intermediate);
}

// ESC O, digits or semicolons (a modifier), final.
bool whole_ss3(std::string_view rest) {
  if (rest.empty() || !is_final(rest.back())) return false;
  const std::string_view middle = rest.substr(0, rest.size() - 1);
  return std::all_of(middle.begin(), middle.end(), [](char c) { return is_digit(c) || c == ';'; });
}

}  // namespace

bool is_whole_key_sequence(std::string_view bytes) {
  if (bytes.size() < 2 || bytes[0] != esc) return false;
  const char second = bytes[1];
  const std::string_view rest = bytes.substr(2);
  if (second == '[') {
    // '[' lies in the final range itself, so whole_csi would accept ESC [ [ as complete, and it
    // would then begin ESC [ [ A.
    if (!rest.empty() && rest[0] == '[') return rest.size() == 2 && is_final(rest[1]);
    return whole_csi(rest);
  }
  if (second == 'O') return whole_ss3(rest);
  // Each further ESC peels off one level; ESC ESC alone fails, as a single byte remains.
  if (second == esc) return is_whole_key_sequence(bytes.substr(1));
  return bytes.size() == 2 && static_cast<unsigned char>(second) < 0x80;
}

// Every refusal comes before size_ grows, so a failed add changes nothing; for a repeated string
// the first key stays.
bool KeyStrings::add(std::string_view bytes, Key key) {
  if (size_ == capacity || bytes.size() > longest || !is_whole_key_sequence(bytes)) return false;
  for (std::size_t i = 0; i < size_; ++i) {
    const Entry& entry = entries_[i];
    if (entry.length == bytes.size() && std::memcmp(entry.bytes.data(), bytes.data(), bytes.size()) == 0) {
      return false;
    }
  }
  Entry& entry = entries_[size_++];
  std::memcpy(entry.bytes.data(), bytes.data(), bytes.size());
  entry.length = static_cast<std::uint8_t>(bytes.size());
  entry.key = key;
  return true;
}

// With ESC O P kept, ESC O is partial, and ESC O P x is whole with length 3, the x being ignored.
KeyStrings::Match KeyStrings::match(const std::uint8_t* bytes, std::size_t count) const {
  Match found;
  for (std::size_t i = 0; i < size_; ++i) {
    const Entry& entry = entries_[i];
    const std::size_t compared = std::min<std::size_t>(entry.length, count);
    if (std::memcmp(entry.bytes.data(), bytes, compared) != 0) continue;
    // No kept string begins another: a whole one is the only one.
    if (compared == entry.length) return {Match::Kind::whole, entry.length, entry.key};
    found.kind = Match::Kind::partial;
  }
  return found;
}

}  // namespace quilby

#include "platform/terminal/terminfo_keys.h"

#include <array>
#include <optional>
#include "platform/byte_string.h"

namespace quilby {
namespace {

constexpr std::uint8_t shift = modifier::shift;
constexpr std::uint8_t alt = modifier::alt;
constexpr std::uint8_t ctrl = modifier::ctrl;
constexpr std::uint8_t keypad = modifier::keypad;

constexpr Key k(KeyId id, std::uint8_t modifiers = 0) { return named_key(id, modifiers); }

// The standard key capabilities, by their numbers in <term.h>, and then the
// extended ones that terminals of the xterm family describe their modified
// keys with: a base name and a digit, 2 Shift (the standard kLFT and the
// like), 3 Alt, 4 Shift and Alt, 5 Ctrl, 6 Ctrl and Shift, 7 Ctrl and Alt.
constexpr std::size_t x = KeyCapability::none;
constexpr auto capabilities = std::to_array<KeyCapability>({
    {59, "kdch1", k(KeyId::del)},        {61, "kcud1", k(KeyId::down)},
    {76, "khome", k(KeyId::home)},       {77, "kich1", k(KeyId::insert)},
    {79, "kcub1", k(KeyId::left)},       {81, "knp", k(KeyId::page_down)},
    {82, "kpp", k(KeyId::page_up)},      {83, "kcuf1", k(KeyId::right)},
    {87, "kcuu1", k(KeyId::up)},         {164, "kend", k(KeyId::end)},
    {66, "kf1", k(KeyId::f1)},           {68, "kf2", k(KeyId::f2)},
    {69, "kf3", k(KeyId::f3)},           {70, "kf4", k(KeyId::f4)},
    {71, "kf5", k(KeyId::f5)},           {72, "kf6", k(KeyId::f6)},
    {73, "kf7", k(KeyId::f7)},           {74, "kf8", k(KeyId::f8)},
    {75, "kf9", k(KeyId::f9)},           {67, "kf10", k(KeyId::f10)},
    {216, "kf11", k(KeyId::f11)},        {217, "kf12", k(KeyId::f12)},
    {148, "kcbt", k(KeyId::back_tab, shift)},
    // The keypad's Enter. Its other keys are left to the decoder's tables:
    // the entries name them by their place (ka1 the upper left, ...), and
    // their strings, ESC O w and the like, are the digits where a terminal
    // sends them with Num Lock on (the Linux console's application keypad).
    {165, "kent", character_key('\r', keypad)},
    // Shift with a key.
    {191, "kDC", k(KeyId::del, shift)},       {194, "kEND", k(KeyId::end, shift)},
    {199, "kHOM", k(KeyId::home, shift)},     {200, "kIC", k(KeyId::insert, shift)},
    {201, "kLFT", k(KeyId::left, shift)},     {204, "kNXT", k(KeyId::page_down, shift)},
    {206, "kPRV", k(KeyId::page_up, shift)},  {210, "kRIT", k(KeyId::right, shift)},
    {84, "kind", k(KeyId::down, shift)},      {85, "kri", k(KeyId::up, shift)},
    {x, "kUP", k(KeyId::up, shift)},          {x, "kDN", k(KeyId::down, shift)},
#define QUILBY_MODIFIED(base, id)                                                     \
  {x, base "3", k(id, alt)}, {x, base "4", k(id, shift | alt)}, {x, base "5", k(id, ctrl)}, \
      {x, base "6", k(id, ctrl | shift)}, {x, base "7", k(id, ctrl | alt)}
    QUILBY_MODIFIED("kDC", KeyId::del),       QUILBY_MODIFIED("kEND", KeyId::end),
    QUILBY_MODIFIED("kHOM", KeyId::home),     QUILBY_MODIFIED("kIC", KeyId::insert),
    QUILBY_MODIFIED("kLFT", KeyId::left),     QUILBY_MODIFIED("kRIT", KeyId::right),
    QUILBY_MODIFIED("kUP", KeyId::up),        QUILBY_MODIFIED("kDN", KeyId::down),
    QUILBY_MODIFIED("kNXT", KeyId::page_down), QUILBY_MODIFIED("kPRV", KeyId::page_up),
#undef QUILBY_MODIFIED
});
static_assert(capabilities.size() <= KeyStrings::capacity);

}  // namespace

std::span<const KeyCapability> key_capabilities() { return capabilities; }

KeyStrings key_strings_of(const terminfo::Entry& entry) {
  KeyStrings strings;
  for (const KeyCapability& capability : capabilities) {
    const std::optional<std::string_view> bytes = capability.index == KeyCapability::none
                                                      ? entry.extended_string(capability.name)
                                                      : entry.string(capability.index);
    if (bytes) strings.add(*bytes, capability.key);
  }
  return strings;
}

TerminalDescription describe_terminal(std::string_view terminal, const terminfo::Places& places) {
  constexpr std::size_t keypad_xmit = 89;
  const ByteString file = terminfo::read_entry(terminal, places);
  const std::optional<terminfo::Entry> entry = terminfo::Entry::parse(file);
  if (!entry) return {};
  return {key_strings_of(*entry), entry->string(keypad_xmit) == sequence::keypad_transmit_on};
}

}  // namespace quilby

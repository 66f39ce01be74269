/*
 * Builds the benchmark's inputs from seeded random draws and leaves each in a scratch file.
 * EntryMaker composes one entry per call; make_input joins the entries, ends each with a carriage
 * return and has add_shown collect the values of the accepted ones. The accessors keep their
 * results in function-local statics, so the first call does the generating and writing, and later
 * calls return the same objects. Each generated input has its own generator and seed, so the order
 * of first calls does not change the entries.
 */
#include "bench/batch_input.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <string_view>

#include "bench/scratch.h"
#include "console/line_model.h"
#include "console/number_parse.h"

namespace bench {

namespace {

// The numbers a result line shows for an entry, as the program computes
// them; nothing for an entry that is refused.
void add_shown(std::string_view entry, std::vector<float>& shown) {
  const quilby::ParseResult parsed = quilby::parse_single(entry, 0);
  if (parsed.error != 0) return;
  // Only blanks may follow the number. Any other character refuses the whole entry, so `shown`
  // grows by three values or by none and cannot be indexed by entry number.
  for (std::size_t i = parsed.position; i < entry.size(); ++i) {
    if (entry[i] != ' ') return;
  }
  const float hours = parsed.value;
  // floor goes down, not toward zero, so the fraction is never negative: 2.75 gives 2, 45 and 0,
  // while -1.5 has a fraction of 0.5 and gives -2, 30 and 0.
  const float fraction = hours - std::floor(hours);
  const float minutes = fraction * 60.0f;
  const float minutes_fraction = minutes - std::floor(minutes);
  shown.push_back(hours - fraction);
  shown.push_back(minutes - minutes_fraction);
  shown.push_back(minutes_fraction * 60.0f);
}

class EntryMaker {
 public:
  explicit EntryMaker(unsigned seed) : random_(seed) {}

  // One entry of the varied batch, by the shares below.
  std::string varied() {
    // Each bound is the running sum of the shares: 71 to 76 makes a suffixed entry, 6 in 100, and
    // 95 to 99 is left for the overflowing ones.
    const unsigned kind = below(100);
    if (kind < 45) return sign() + decimal(1 + below(9));
    if (kind < 55) return sign() + digits(1 + below(7));
    if (kind < 65) return exponent_form();
    if (kind < 71) return radix_form();
    if (kind < 77) return suffixed();
    if (kind < 87) return refused();
    if (kind < 95) return with_blanks();
    return overflowing();
  }

  // A decimal of 255 characters: a few digits, a point, and the rest.
  std::string decimal_255() { return digits(1 + below(3)) + '.' + digits(255 - 4); }
  // 255 digits: too large for a Single.
  std::string integer_255() { return std::string(1, static_cast<char>('1' + below(9))) + digits(254); }
  // More than a line holds: the bell refuses the runs that do not fit.
  std::string over_300() { return digits(1 + below(4)) + '.' + digits(296 + below(100)); }

 private:
  // Gives 0 to n - 1; n must not be 0. One generator serves every draw, so an added or removed
  // draw changes the entries after it.
  unsigned below(unsigned n) { return static_cast<unsigned>(random_() % n); }
  char digit() { return static_cast<char>('0' + below(10)); }
  std::string digits(unsigned count) {
    std::string text;
    for (unsigned i = 0; i < count; ++i) text += digit();
    return text;
  }
  std::string sign() {
    const unsigned roll = below(20);
    return roll < 4 ? "-" : roll == 4 ? "+" : "";
  }
  // `count` digits with a point before, among or after them.
  std::string decimal(unsigned count) {
    std::string text = digits(count);
    // The range takes in `count` itself, so the point can also come last: "123" becomes ".123",
    // "1.23", "12.3" or "123.".
    text.insert(below(count + 1), 1, '.');
    return text;
  }
  std::string exponent_form() {
    static constexpr const char* letters[] = {"E", "e", "D", "E+", "E-", "e-", "D-"};
    // With at most six digits and an exponent of at most 15, the value stays below 1E21, far from
    // overflowing a Single.
    std::string text = sign() + decimal(1 + below(6)) + letters[below(7)];
    return text + std::to_string(below(16));
  }
  std::string radix_form() {
    static constexpr const char* prefixes[] = {"&H", "&h", "&O", "&"};
    static constexpr char hex[] = "0123456789ABCDEFabcdef";
    const unsigned prefix = below(4);
    std::string text = prefixes[prefix];
    if (below(8) == 0) text += '-';
    const unsigned count = 1 + below(prefix < 2 ? 8 : 10);
    for (unsigned i = 0; i < count; ++i) text += prefix < 2 ? hex[below(22)] : static_cast<char>('0' + below(8));
    // Without a minus sign, ten octal digits never start above 3: "&O7123456701" becomes
    // "&O3123456701". The first digit is at index 2 after "&O" and at 1 after "&".
    if (prefix >= 2 && count == 10 && text[prefix == 2 ? 2 : 1] > '3') text[prefix == 2 ? 2 : 1] = '3';
    if (below(4) == 0) text += '&';
    return text;
  }
  std::string suffixed() {
    static constexpr const char* suffixes[] = {"%", "!", "#", "&"};
    const unsigned which = below(4);
    // Whole numbers mostly, so that most suffixes are taken; some that do
    // not fit their type.
    std::string number = below(3) == 0 ? decimal(1 + below(5)) : sign() + digits(1 + below(which == 3 ? 10 : 5));
    return number + (below(5) == 0 ? " " : "") + suffixes[which];
  }
  std::string refused() {
    static constexpr const char* texts[] = {"abc", "12abc", "1,2", "1.2.3", "--1", "1+2", "x", "1,", "..5", "%"};
    std::string text = texts[below(10)];
    if (below(2) == 0) text = digits(1 + below(4)) + text;
    return text;
  }
  std::string with_blanks() {
    switch (below(5)) {
      case 0: return "";
      case 1: return std::string(1 + below(4), ' ');
      case 2: return std::string(1 + below(3), ' ') + sign() + decimal(1 + below(6)) + std::string(below(3), ' ');
      case 3: return digits(1 + below(3)) + ' ' + digits(3);
      default: return sign() + ' ' + digits(1 + below(3)) + " . " + digits(1 + below(3)) + " e " + digits(1);
    }
  }
  std::string overflowing() {
    // The last text is the narrow case: it lies just above the largest Single, about 3.4028235E38.
    static constexpr const char* texts[] = {"1E39", "3.5E38", "1E400", "1D400", "-2E39", "3.4028236E38"};
    return texts[below(6)];
  }

  std::mt19937 random_;
};

template <class Make>
BatchInput make_input(const char* name, int count, Make make) {
  BatchInput made;
  made.path = scratch_path(name);
  std::string text;
  for (int i = 0; i < count; ++i) {
    std::string entry = make();
    text += entry;
    text += '\r';
    // The line that the program reads: at most a line's length.
    add_shown(std::string_view(entry).substr(0, quilby::max_line_length), made.shown);
    // The move comes last because the joined text and add_shown still read the entry above.
    made.entries.push_back(std::move(entry));
  }
  write_file(made.path, text);
  return made;
}

}  // namespace

void write_file(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

const BatchInput& batch_input() {
  static const BatchInput input = [] {
    EntryMaker maker(42);
    return make_input("batch-input", batch_entries, [&maker] { return maker.varied(); });
  }();
  return input;
}

const BatchInput& long_input(LongKind kind) {
  // All three kinds are built on the first call, whichever is asked for. Their order must follow
  // LongKind, whose value is the index.
  static const BatchInput inputs[] = {
      [] {
        EntryMaker maker(7);
        return make_input("long-decimals", long_entries, [&maker] { return maker.decimal_255(); });
      }(),
      [] {
        EntryMaker maker(8);
        return make_input("long-integers", long_entries, [&maker] { return maker.integer_255(); });
      }(),
      [] {
        EntryMaker maker(9);
        return make_input("long-over-300", long_entries, [&maker] { return maker.over_300(); });
      }(),
  };
  return inputs[static_cast<int>(kind)];
}

const std::string& short_input() {
  static const std::string path = [] {
    const std::string made = scratch_path("short-input");
    write_file(made, "\r");
    return made;
  }();
  return path;
}

}  // namespace bench

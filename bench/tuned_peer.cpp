// A hand-tuned program that does the batch job of quilby on the benchmark's
// input: entries split at carriage returns with one search each, read by
// the peers' shared reading (peer_entry.h), std::from_chars and
// std::to_chars, the seven-digit rounding of quilby's number text with a
// tie test, the print zones counted once per line, and one large output
// buffer. The benchmark checks its output byte for byte against quilby's
// before it times it.
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "peer_entry.h"

namespace {

constexpr std::size_t block = 1 << 20;
char out[block + 4096];  // room for one entry's answer past a block
std::size_t used = 0;

void flush_out() {
  std::size_t done = 0;
  while (done < used) {
    const ssize_t n = ::write(1, out + done, used - done);
    if (n <= 0) std::exit(1);
    done += static_cast<std::size_t>(n);
  }
  used = 0;
}

void put(std::string_view text) {
  std::memcpy(out + used, text.data(), text.size());
  used += text.size();
}

// The 7 significant digits of quilby's text: its first 16 digits rounded
// half up at the eighth. The value scaled to seven places before the point,
// in double (exact but for one rounding), decides by its fraction, unless
// that lies within a millionth of the half (the tie test): then 16 correctly
// rounded digits from std::to_chars do.
struct Digits {
  char digits[8];
  int count;  // without trailing zeros
  int point;  // value = 0.d1d2.. * 10^point
};

constexpr int lowest_power = -60;
double powers_of_ten[121];  // 10^-60 to 10^60, each correctly rounded

void make_powers_of_ten() {
  for (int k = lowest_power; k <= -lowest_power; ++k) {
    char text[8] = "1e";
    char* end = std::to_chars(text + 2, text + sizeof text, k).ptr;
    std::from_chars(text, end, powers_of_ten[k - lowest_power]);
  }
}

double power_of_ten(int k) { return powers_of_ten[k - lowest_power]; }

// The value times 10^power, rounded once where the power is exact (up to
// 10^22).
double scaled(double value, int power) {
  if (power >= -22 && power < 0) return value / power_of_ten(-power);
  return value * power_of_ten(power);
}

Digits seven_digits(float magnitude) {
  const double x = magnitude;
  // The point: 10^(point-1) <= x < 10^point, from the binary exponent.
  int binary_exponent = 0;
  std::frexp(x, &binary_exponent);
  int point = (binary_exponent * 30103) / 100000 + (binary_exponent > 0 ? 1 : 0);
  while (x >= power_of_ten(point)) ++point;
  while (x < power_of_ten(point - 1)) --point;
  const double y = scaled(x, 7 - point);
  const double whole = std::floor(y);
  const double fraction = y - whole;
  auto kept = static_cast<std::uint32_t>(whole);
  bool up = fraction >= 0.5;
  if (std::fabs(fraction - 0.5) < 1e-6) {
    char wide[40];
    std::to_chars(wide, wide + sizeof wide, magnitude, std::chars_format::scientific, 15);
    // The digits from the eighth on, at least 500000000 (a half), round up.
    up = std::memcmp(wide + 8, "500000000", 9) >= 0;
  }
  if (up) ++kept;
  if (kept == 10'000'000) {
    kept = 1'000'000;
    ++point;
  }
  Digits d{};
  d.point = point;
  for (int i = 6; i >= 0; --i, kept /= 10) d.digits[i] = static_cast<char>('0' + kept % 10);
  d.count = 7;
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  return d;
}

// The number text and its blank: the sign position, then fixed notation or
// "d.ddddddE+XX".
std::size_t number_text(float value, char* text) {
  std::size_t length = 0;
  text[length++] = std::signbit(value) && value != 0 ? '-' : ' ';
  const float magnitude = std::fabs(value);
  if (magnitude < 1e7f && magnitude == std::floor(magnitude)) {
    // A whole number of up to seven digits: its digits.
    auto whole = static_cast<std::uint32_t>(magnitude);
    char digits[8];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + whole % 10);
      whole /= 10;
    } while (whole != 0);
    while (count > 0) text[length++] = digits[--count];
  } else {
    const Digits d = seven_digits(magnitude);
    const int n = d.count;
    const int p = d.point;
    if (p <= 7 && n - p <= 7) {
      if (p <= 0) {
        text[length++] = '.';
        for (int i = p; i < 0; ++i) text[length++] = '0';
        for (int i = 0; i < n; ++i) text[length++] = d.digits[i];
      } else if (p >= n) {
        for (int i = 0; i < n; ++i) text[length++] = d.digits[i];
        for (int i = n; i < p; ++i) text[length++] = '0';
      } else {
        for (int i = 0; i < p; ++i) text[length++] = d.digits[i];
        text[length++] = '.';
        for (int i = p; i < n; ++i) text[length++] = d.digits[i];
      }
    } else {
      text[length++] = d.digits[0];
      if (n > 1) text[length++] = '.';
      for (int i = 1; i < n; ++i) text[length++] = d.digits[i];
      const int exponent = p - 1;
      text[length++] = 'E';
      text[length++] = exponent < 0 ? '-' : '+';
      int e = exponent < 0 ? -exponent : exponent;
      if (e >= 100) {
        text[length++] = static_cast<char>('0' + e / 100);
        e %= 100;
      }
      text[length++] = static_cast<char>('0' + e / 10);
      text[length++] = static_cast<char>('0' + e % 10);
    }
  }
  text[length++] = ' ';
  return length;
}

// One print item on a line of 80 columns: a new line first when it does not
// fit in what is left, unless the line is empty.
struct Line {
  int column = 0;
  void item(std::string_view text) {
    if (static_cast<int>(text.size()) > 80 - column && column != 0) new_line();
    put(text);
    column += static_cast<int>(text.size());
  }
  void new_line() {
    put("\r\n");
    column = 0;
  }
};

constexpr std::string_view prompt = "Enter hours as decimal: ";

void result_line(float hours) {
  const float fraction = hours - std::floor(hours);
  const float whole = hours - fraction;
  const float minutes = fraction * 60.0f;
  const float minutes_fraction = minutes - std::floor(minutes);
  const float whole_minutes = minutes - minutes_fraction;
  const float seconds = minutes_fraction * 60.0f;
  char number[20];
  put("\r\n                            ");
  Line line{28};
  line.item({number, number_text(whole, number)});
  line.item("HOURS,  ");
  line.item({number, number_text(whole_minutes, number)});
  line.item("MINUTES,  ");
  line.item({number, number_text(seconds, number)});
  line.item("SECONDS");
  put("\r\n\r\n");
}

// Whether the `count` bytes at `p` are all digits, eight at a time.
bool all_digits(const unsigned char* p, std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p + i, 8);
    if ((((word + 0x4646464646464646) | (word - 0x3030303030303030)) & 0x8080808080808080) != 0) return false;
  }
  for (; i < count; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
  }
  return true;
}

// The plain form, as nearly every long entry is typed: an optional sign,
// then digits with at most one point among them, to the end of the line;
// the digits past the 18th significant one are only checked, eight at a
// time. False for every other form, which the shared reading takes.
bool read_plain(const unsigned char* line, std::size_t length, peer_number& n) {
  std::size_t at = 0;
  n.negative = 0;
  if (at < length && (line[at] == '-' || line[at] == '+')) n.negative = line[at++] == '-';
  const unsigned char* const digits = line + at;
  const std::size_t count = length - at;
  const auto* dot = static_cast<const unsigned char*>(std::memchr(digits, '.', count));
  const std::size_t point = dot != nullptr ? static_cast<std::size_t>(dot - digits) : count;
  if (count == 0 || (dot != nullptr && count == 1)) return false;
  if (!all_digits(digits, point) || (dot != nullptr && !all_digits(dot + 1, count - point - 1))) return false;
  n.exact = 0;
  n.type_mismatch = 0;
  n.rest_plain = 1;
  std::size_t first = 0;
  while (first < count && (digits[first] == '0' || digits[first] == '.')) ++first;
  if (first == count) {
    n.exact = 1;
    n.value = 0;
    n.negative = 0;
    return true;
  }
  // 10^magnitude is the place of the first significant digit, plus one.
  const int magnitude = first < point ? static_cast<int>(point - first) : -static_cast<int>(first - point - 1);
  int kept = 0;
  for (std::size_t i = first; i < count && kept < 18; ++i) {
    if (digits[i] != '.') n.text[kept++] = static_cast<char>(digits[i]);
  }
  char* const end = n.text + kept;
  *end = 'e';
  *std::to_chars(end + 1, n.text + sizeof n.text - 1, magnitude - kept).ptr = '\0';
  return true;
}

void entry(std::string_view typed) {
  unsigned char kept[256];
  const auto* line = reinterpret_cast<const unsigned char*>(typed.data());
  std::size_t length = typed.size();
  if (length > 255) {
    std::size_t bells = 0;
    length = peer_keep_line(line, length, kept, &bells);
    line = kept;
    for (std::size_t i = 0; i < bells; ++i) put("\a");
  }
  put({reinterpret_cast<const char*>(line), length});
  put("\r\n");
  peer_number number;
  if (!read_plain(line, length, number)) peer_read(line, length, &number);
  if (number.type_mismatch != 0) {
    put("\r\nType mismatch\r\nRedo from start\r\n");
    return;
  }
  auto hours = static_cast<float>(number.value);
  if (number.exact == 0) {
    double value = 0;
    const char* const end = number.text + std::strlen(number.text);
    const auto [at, error] = std::from_chars(number.text, end, value);
    // Out of range: a power of ten too large, or too small for a double,
    // where the Single is zero.
    const bool too_large = error == std::errc::result_out_of_range && std::strchr(number.text, '-') == nullptr;
    hours = error == std::errc{} ? static_cast<float>(value) : 0.0f;
    if (too_large || std::isinf(hours)) {
      put("\r\nOverflow\r\nRedo from start\r\n");
      return;
    }
    if (number.negative != 0) hours = -hours;
  }
  if (number.rest_plain == 0) {
    put("\r\nRedo from start\r\n");
    return;
  }
  result_line(hours);
}

}  // namespace

int main() {
  // An entry cut by the end of a block moves to the front; an entry is
  // never as long as a block.
  constexpr std::size_t in_block = 1 << 16;
  static char in[2 * in_block];
  make_powers_of_ten();
  std::size_t kept = 0;  // bytes of an entry cut by the end of a block
  put("CONVERTS HOURS IN DECIMAL TO HOURS, MINUTES, SECONDS.   TRYMEL\r\n\r\n");
  put(prompt);
  for (;;) {
    const ssize_t n = ::read(0, in + kept, in_block);
    if (n <= 0) break;
    const char* at = in;
    const char* const end = in + kept + n;
    for (;;) {
      const auto* cr = static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(end - at)));
      if (cr == nullptr) break;
      entry({at, static_cast<std::size_t>(cr - at)});
      put(prompt);
      if (used > block) flush_out();
      at = cr + 1;
    }
    kept = static_cast<std::size_t>(end - at);
    std::memmove(in, at, kept);
  }
  put("\r\nInput past end of file in line 10 of module QUILBY   at address 1A2B:0050\r\n");
  flush_out();
  return 0;
}

/*
 * Finds a compiled terminfo entry on disk and gives out its strings. read_entry() searches the
 * directories in order and returns the raw bytes of the first file it can read; Entry::parse()
 * then walks those bytes once with a Reader, checking that each part fits, and keeps only the
 * positions of the string tables. Lookups go back to the bytes through text_at(), so the buffer
 * must outlive the Entry and the strings it returns.
 */
#include "platform/terminal/terminfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace quilby::terminfo {
namespace {

constexpr int legacy_magic = 0432;    // numbers of 16 bits
constexpr int extended_magic = 01036;  // numbers of 32 bits

// A reader of the 16-bit little-endian numbers that the format is made of;
// every read past the end fails, and so does every later one.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  // A count or size: a number from 0 to 32767 (a negative one is broken).
  std::optional<std::size_t> count() {
    const std::optional<int> value = number();
    if (!value || *value < 0) return fail();
    return static_cast<std::size_t>(*value);
  }
  // The result is signed: bytes FF FF give -1 and FE FF give -2, the marks of absent and cancelled
  // strings.
  std::optional<int> number() {
    // at_ never passes the end, so the subtraction cannot wrap around.
    if (failed_ || bytes_.size() - at_ < 2) return fail();
    const auto low = static_cast<unsigned char>(bytes_[at_]);
    const auto high = static_cast<unsigned char>(bytes_[at_ + 1]);
    at_ += 2;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
  }
  bool skip(std::size_t bytes) {
    // Compared with what is left rather than by adding to at_, so a large size cannot overflow.
    if (failed_ || bytes > bytes_.size() - at_) {
      failed_ = true;
      return false;
    }
    at_ += bytes;
    return true;
  }
  void align() {
    if (at_ % 2 != 0) skip(1);
  }
  std::size_t at() const { return at_; }
  bool at_end() const { return at_ == bytes_.size(); }
  bool failed() const { return failed_; }

 private:
  std::nullopt_t fail() {
    failed_ = true;
    return std::nullopt;
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// Does no bounds check of its own: text_at() tests the index first, and parse() has made sure that
// the whole offset table lies inside the file.
int offset_at(std::string_view file, std::size_t at) {
  const auto low = static_cast<unsigned char>(file[at]);
  const auto high = static_cast<unsigned char>(file[at + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
}

}  // namespace

std::optional<Entry> Entry::parse(std::string_view file) {
  if (file.size() > largest_entry) return std::nullopt;
  Reader reader(file);
  const std::optional<int> magic = reader.number();
  const std::optional<std::size_t> names = reader.count();
  const std::optional<std::size_t> booleans = reader.count();
  const std::optional<std::size_t> numbers = reader.count();
  const std::optional<std::size_t> strings = reader.count();
  const std::optional<std::size_t> text_size = reader.count();
  // One test covers all six reads because a failure sticks; only after it may the optionals be
  // dereferenced.
  if (reader.failed() || (*magic != legacy_magic && *magic != extended_magic)) return std::nullopt;
  const std::size_t number_size = *magic == legacy_magic ? 2 : 4;

  Entry entry;
  entry.file_ = file;
  // The numbers begin at an even position: after the 12-byte header, 20 bytes of names and 37
  // booleans end at 69, so one padding byte is skipped to reach 70.
  reader.skip(*names + *booleans);
  reader.align();
  reader.skip(*numbers * number_size);
  // Recorded before the bounds are known; the entry is returned only if the skip after it
  // succeeds.
  entry.strings_ = {reader.at(), *strings, reader.at() + *strings * 2, *text_size};
  reader.skip(*strings * 2 + *text_size);
  if (reader.failed()) return std::nullopt;
  reader.align();
  // A file that ends at an odd position makes align() fail, which here means only that nothing
  // follows the standard part.
  if (reader.at_end() || reader.failed()) return entry;  // no extended part

  const std::optional<std::size_t> extended_booleans = reader.count();
  const std::optional<std::size_t> extended_numbers = reader.count();
  const std::optional<std::size_t> extended_strings = reader.count();
  const std::optional<std::size_t> extended_offsets = reader.count();
  const std::optional<std::size_t> extended_text_size = reader.count();
  if (reader.failed()) return std::nullopt;
  const std::size_t name_count = *extended_booleans + *extended_numbers + *extended_strings;
  // Each extended string has an offset for its value, and each capability of any type has one for
  // its name. With 1 boolean, 2 numbers and 3 strings there are 6 names, so 9 offsets.
  if (*extended_offsets != name_count + *extended_strings) return std::nullopt;
  reader.skip(*extended_booleans);
  reader.align();
  reader.skip(*extended_numbers * number_size);
  const std::size_t offsets = reader.at();
  const std::size_t text = offsets + *extended_offsets * 2;
  reader.skip(*extended_offsets * 2 + *extended_text_size);
  if (reader.failed()) return std::nullopt;
  entry.extended_values_ = {offsets, *extended_strings, text, *extended_text_size};
  // The name offsets follow the value offsets directly, and both tables point into the same text.
  entry.extended_names_ = {offsets + *extended_strings * 2, name_count, text, *extended_text_size};
  entry.extended_booleans_and_numbers_ = *extended_booleans + *extended_numbers;
  // The names begin after the last value.
  for (std::size_t i = 0; i < *extended_strings; ++i) {
    const std::optional<std::string_view> value = entry.text_at(entry.extended_values_, i);
    if (!value) continue;
    // The position just past this value's terminating NUL, counted from the start of the text: a
    // value of 6 bytes at offset 0 gives 7. The largest is kept, as the values need not be stored
    // in the order of their offsets.
    const auto end = static_cast<std::size_t>(value->data() + value->size() + 1 - (file.data() + text));
    entry.extended_names_base_ = std::max(entry.extended_names_base_, end);
  }
  return entry;
}

// The string that offset `index` of `table` points to, `base` bytes into
// its text: absent (-1) and cancelled (-2) ones, and any that does not end
// inside the text, are nothing.
std::optional<std::string_view> Entry::text_at(const Table& table, std::size_t index,
                                               std::size_t base) const {
  if (index >= table.count) return std::nullopt;
  const int offset = offset_at(file_, table.offsets + index * 2);
  if (offset < 0) return std::nullopt;
  const std::size_t start = base + static_cast<std::size_t>(offset);
  if (start >= table.text_size) return std::nullopt;
  const std::string_view rest = file_.substr(table.text + start, table.text_size - start);
  const std::size_t end = rest.find('\0');
  // Without a NUL the string would run on past its table.
  if (end == std::string_view::npos) return std::nullopt;
  return rest.substr(0, end);
}

std::optional<std::string_view> Entry::string(std::size_t index) const { return text_at(strings_, index); }

std::optional<std::string_view> Entry::extended_string(std::string_view name) const {
  for (std::size_t i = 0; i < extended_values_.count; ++i) {
    const std::optional<std::string_view> found =
        text_at(extended_names_, extended_booleans_and_numbers_ + i, extended_names_base_);
    // The first matching name decides, even when its value is absent or cancelled.
    if (found && *found == name) return text_at(extended_values_, i);
  }
  return std::nullopt;
}

bool usable_terminal_name(std::string_view name) {
  constexpr std::size_t longest_name = 128;
  if (name.empty() || name.size() > longest_name || name[0] == '.') return false;
  for (const char c : name) {
    // Made unsigned so that bytes from 0x80 up compare as large values and are refused where char
    // is signed.
    const auto b = static_cast<unsigned char>(c);
    if (c == '/' || b <= 0x20 || b >= 0x7F) return false;
  }
  return true;
}

Places environment_places() {
  // These point into the environment itself and hold only until it is changed.
  return {std::getenv("TERMINFO"), std::getenv("HOME"), std::getenv("TERMINFO_DIRS")};
}

namespace {

// The file's bytes when it is a regular file of at most largest_entry
// bytes. Opened without waiting, so that a FIFO in its place holds
// nothing up.
ByteString read_file(const ByteString& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {};
  ByteString bytes;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
      static_cast<std::size_t>(status.st_size) <= largest_entry) {
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t have = 0;
    while (have < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
      // End of file or an error ends the reading, and the bytes that came are kept; parse() judges
      // whether they make an entry.
      if (got <= 0) break;
      have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);
  }
  ::close(fd);
  return bytes;
}

// The entry in one directory, under either form of its subdirectory.
ByteString read_in(std::string_view directory, std::string_view name) {
  // An empty directory, such as an empty part of $TERMINFO_DIRS, would otherwise turn into a path
  // from the root.
  if (directory.empty()) return {};
  static constexpr char hex[] = "0123456789abcdef";
  // The name is not empty here, since read_entry() has checked it. Unsigned, the shift below gives
  // an index from 0 to 15.
  const auto first = static_cast<unsigned char>(name[0]);
  const std::array<ByteString, 2> subdirectories = {ByteString(1, name[0]),
                                                     ByteString{hex[first >> 4], hex[first & 15]}};
  for (const ByteString& subdirectory : subdirectories) {
    ByteString path(directory);
    path += '/';
    path += subdirectory;
    path += '/';
    path += name;
    ByteString bytes = read_file(path);
    if (!bytes.empty()) return bytes;
  }
  return {};
}

}  // namespace

// The search ends at the first file that gives any bytes, without parsing them, so a broken entry
// hides later ones of the same name.
ByteString read_entry(std::string_view name, const Places& places) {
  if (!usable_terminal_name(name)) return {};
  ByteString bytes;
  const auto found_in = [&](std::string_view directory) {
    bytes = read_in(directory, name);
    return !bytes.empty();
  };
  if (places.terminfo != nullptr && found_in(places.terminfo)) return bytes;
  // Emptiness is tested here because the suffix would make an empty $HOME look like a directory to
  // read_in().
  if (places.home != nullptr && places.home[0] != '\0' &&
      found_in(ByteString(places.home) + "/.terminfo")) {
    return bytes;
  }
  if (places.terminfo_dirs != nullptr) {
    std::string_view dirs = places.terminfo_dirs;
    while (!dirs.empty()) {
      const std::size_t colon = dirs.find(':');
      if (found_in(dirs.substr(0, colon))) return bytes;
      // Drops the part just tried with its colon: "a::b" gives "a", an empty part that finds
      // nothing, then "b", after which no text is left.
      dirs.remove_prefix(colon == std::string_view::npos ? dirs.size() : colon + 1);
    }
  }
  for (const char* directory : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    if (found_in(directory)) return bytes;
  }
  return {};
}

}  // namespace quilby::terminfo

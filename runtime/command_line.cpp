#include "runtime/command_line.h"

#include <getopt.h>

namespace quilby {

namespace {

// --lf has no letter: its value is past every character.
constexpr int line_feed_option = 0x100;

constexpr option long_options[] = {
    {"lf", no_argument, nullptr, line_feed_option},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// '+': the options end at the first argument that is not one, as POSIX
// has it, so the arguments are read in order and never moved.
constexpr char short_options[] = "+hV";

// The letter of a short option that getopt_long refused: the first after
// the '-', since a letter before it would have answered; with the bytes of
// its UTF-8 sequence, so that the message names a whole character.
std::string_view refused_letter(std::string_view argument) {
  std::size_t end = 2;
  while (end < argument.size() && (static_cast<unsigned char>(argument[end]) & 0xc0) == 0x80) {
    ++end;
  }
  return argument.substr(1, end - 1);
}

CommandLine refuse(CommandLine command, std::string_view argument, CommandLine::Wrong wrong) {
  command.action = CommandLine::Action::wrong_argument;
  command.wrong = wrong;
  command.wrong_argument = wrong == CommandLine::Wrong::letter ? refused_letter(argument) : argument;
  return command;
}

}  // namespace

CommandLine parse_command_line(std::span<const char* const> argv) {
  CommandLine command;
  if (argv.size() < 2) {
    return command;
  }
  const int count = static_cast<int>(argv.size());
  // getopt_long's vector is not const-qualified for the permutation of
  // GNU's default order; in the order of '+' it moves and writes nothing.
  char* const* const vector = const_cast<char* const*>(argv.data());
  // Its own messages would name the program by argv[0] and in its own
  // words: the program writes its own. Each call starts a fresh scan: optind
  // 0 in the GNU C library, optreset in the others.
  opterr = 0;
#ifdef __GLIBC__
  optind = 0;
#else
  optreset = 1;
  optind = 1;
#endif
  for (;;) {
    // The argument that the scan reads next (a group's letters keep it).
    const int scanned = optind == 0 ? 1 : optind;
    switch (getopt_long(count, vector, short_options, long_options, nullptr)) {
      case 'h':
        command.action = CommandLine::Action::help;
        return command;
      case 'V':
        command.action = CommandLine::Action::version;
        return command;
      case line_feed_option:
        command.line_feed_ends_entries = true;
        continue;
      case -1:
        if (optind < count) {
          return refuse(command, argv[static_cast<std::size_t>(optind)], CommandLine::Wrong::operand);
        }
        return command;
      default: {
        // A long option not known (optopt 0) or given a value (optopt is
        // its own), or a letter not known (optopt is that letter).
        const std::string_view argument = argv[static_cast<std::size_t>(scanned)];
        const bool long_option = argument.starts_with("--");
        return refuse(command, argument,
                      long_option ? CommandLine::Wrong::option : CommandLine::Wrong::letter);
      }
    }
  }
}

namespace {

// Bytes for a stream, remembering whether any write failed.
class Writer {
 public:
  explicit Writer(std::FILE* stream) : stream_(stream) {}

  void text(std::string_view text) {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) {
      ok_ = false;
    }
  }

  // The text as a terminal may show it: its characters as they are, every
  // other byte as \xHH, a backslash doubled.
  void escaped(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    while (!text.empty()) {
      const std::size_t length = character_length(text);
      if (length > 0) {
        this->text(text.substr(0, length));
        text.remove_prefix(length);
        continue;
      }
      const auto byte = static_cast<unsigned char>(text[0]);
      if (byte == '\\') {
        this->text("\\\\");
      } else {
        const char hex[] = {'\\', 'x', digits[byte >> 4], digits[byte & 0xf]};
        this->text({hex, sizeof hex});
      }
      text.remove_prefix(1);
    }
  }

  bool finish() { return std::fflush(stream_) == 0 && ok_; }

 private:
  // The length of the character at the start of the text, as a terminal
  // shows it: a printable ASCII byte, or the well-formed UTF-8 sequence of
  // a code point that is no control (C1, from U+0080 to U+009F, is one);
  // 0 for a byte to be escaped, the backslash among them.
  static std::size_t character_length(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
      return lead >= 0x20 && lead < 0x7f && lead != '\\' ? 1 : 0;
    }
    // The sequence's length, the lead byte's bits of the code point, and
    // the least code point that a sequence of that length may carry.
    struct Sequence {
      std::size_t length;
      char32_t code;
      char32_t least;
    };
    const Sequence sequence = (lead & 0xe0) == 0xc0   ? Sequence{2, lead & 0x1fu, 0xa0}
                              : (lead & 0xf0) == 0xe0 ? Sequence{3, lead & 0x0fu, 0x800}
                              : (lead & 0xf8) == 0xf0 ? Sequence{4, lead & 0x07u, 0x10000}
                                                      : Sequence{0, 0, 0};
    const std::size_t length = sequence.length;
    char32_t code = sequence.code;
    if (length == 0) {
      return 0;
    }
    if (text.size() < length) {
      return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[i]);
      if ((next & 0xc0) != 0x80) {
        return 0;
      }
      code = code << 6 | (next & 0x3fu);
    }
    const bool surrogate = code >= 0xd800 && code <= 0xdfff;
    return code >= sequence.least && code <= 0x10ffff && !surrogate ? length : 0;
  }

  std::FILE* stream_;
  bool ok_ = true;
};

constexpr std::string_view quilby_help =
    "Usage: quilby [--lf]\n"
    "       quilby --help | --version\n"
    "\n"
    "Converts a time typed in decimal hours, such as 2.75, into whole hours,\n"
    "whole minutes and seconds, on an 80x25 text screen in the terminal, with a\n"
    "line editor and control keys. With standard input and output redirected it\n"
    "reads the typed bytes from the input, where a carriage return ends each\n"
    "entry, and writes a byte stream with CR LF line ends.\n"
    "\n"
    "Options:\n"
    "      --lf       a line feed also ends an entry of a redirected input (a CR LF\n"
    "                 pair ends one), for Unix text files: quilby --lf < times.txt\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "The manual page tells everything: man quilby\n"
    "Report faults to <maintainers@quilby.example>.\n";

constexpr std::string_view quilby_licence =
    "Copyright (c) 2026 the quilby authors\n"
    "Released under the MIT licence: you may use, copy, change and pass it on.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace

const CommandLineAnswers& quilby_answers() {
  static constexpr CommandLineAnswers answers = {
      .program = "quilby", .help = quilby_help, .licence = quilby_licence};
  return answers;
}

bool write_version(std::FILE* stream, const CommandLineAnswers& answers) {
  Writer out(stream);
  out.text(answers.program);
  out.text(" " QUILBY_VERSION "\n");
  out.text(answers.licence);
  return out.finish();
}

bool write_wrong_argument(std::FILE* stream, const CommandLine& command,
                          const CommandLineAnswers& answers) {
  Writer out(stream);
  out.text(answers.program);
  out.text(": ");
  const std::string_view reason = answers.refusal ? answers.refusal(command) : std::string_view();
  if (!reason.empty()) {
    out.text(reason);
  } else {
    const bool operand = command.wrong == CommandLine::Wrong::operand;
    out.text(operand ? "unexpected argument '" : "unknown option '");
    if (command.wrong == CommandLine::Wrong::letter) {
      out.text("-");
    }
    out.escaped(command.wrong_argument);
    out.text("'");
  }
  out.text("; see ");
  out.text(answers.program);
  out.text(" --help\n");
  return out.finish();
}

std::optional<int> answer_command_line(const CommandLine& command,
                                       const CommandLineAnswers& answers) {
  switch (command.action) {
    case CommandLine::Action::help: {
      Writer out(stdout);
      out.text(answers.help);
      return out.finish() ? 0 : 1;
    }
    case CommandLine::Action::version:
      return write_version(stdout, answers) ? 0 : 1;
    case CommandLine::Action::wrong_argument:
      write_wrong_argument(stderr, command, answers);
      return 2;
    case CommandLine::Action::run:
      break;
  }
  return std::nullopt;
}

}  // namespace quilby

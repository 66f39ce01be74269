// quilby_bench: every benchmark in one run, each beside its peer measured in
// the same run, runs interleaved, and one table of medians and ratios. The
// machine may be shared and drift; only the ratios of one run count.
//
//   quilby_bench [rounds] [section ...]
//
// rounds: of the batch runs, 5 by default; sections: batch, long, short,
// echo, keys, micro (all of them by default), for a quicker look at one
// measure. Run it pinned to one processor (make bench does, with taskset):
// the programs it starts stay there too.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench/batch_input.h"
#include "bench/micro_runs.h"
#include "bench/process_run.h"
#include "bench/scratch.h"
#include "bench/terminal_runs.h"

namespace {

using bench::median;

constexpr int short_runs = 200;
constexpr int keystrokes = 200;
// Must not exceed bench::batch_entries, since terminal_input takes this many entries from the
// batch without checking.
constexpr int terminal_entries = 100'000;

// Reads the whole file into memory, byte for byte. A file that cannot be opened gives an empty
// string.
std::string file_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Without an `output` the run writes to /dev/null; time_batch relies on this for its second
// measure.
bench::ProcessSpec spec(const char* binary, const std::string& input, const std::string& output = "/dev/null") {
  return {.binary = binary, .input = input, .output = output, .environment = {}};
}

// True for a normal exit with any exit code; false when a signal ended the process.
bool exited_well(const bench::ProcessRun& run) { return WIFEXITED(run.status); }

std::string machine_line() {
  std::string model = "unknown processor";
  std::ifstream info("/proc/cpuinfo");
  for (std::string line; std::getline(info, line);) {
    // Each processor has its own "model name" line, so the first match is enough. The + 2 steps
    // over the colon and the blank after it.
    if (line.rfind("model name", 0) == 0) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  }
  // The one-minute average; it stays 0 if the system cannot tell.
  double load[1] = {0};
  getloadavg(load, 1);
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  std::string pinned = "not pinned";
  // The process counts as pinned when its affinity mask holds fewer processors than are online. A
  // mask of 2 and 3 on a machine of eight gives "pinned to CPUs 2,3".
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) < sysconf(_SC_NPROCESSORS_ONLN)) {
    pinned = CPU_COUNT(&cpus) == 1 ? "pinned to CPU" : "pinned to CPUs";
    const char* separator = " ";
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (!CPU_ISSET(cpu, &cpus)) continue;
      pinned += separator;
      pinned += std::to_string(cpu);
      separator = ",";
    }
  }
  char text[320];
  std::snprintf(text, sizeof text, "%s, %ld cores, load %.1f, %s", model.c_str(), sysconf(_SC_NPROCESSORS_ONLN),
                load[0], pinned.c_str());
  return text;
}

void row(const char* measure, const std::string& value, const char* peer, const std::string& peer_value,
         double ratio, const char* goal) {
  char ratio_text[16] = "";
  // A ratio of 0 means that there is none to show, and the column stays blank. Rows with an
  // absolute goal or without a peer pass 0.
  if (ratio > 0) std::snprintf(ratio_text, sizeof ratio_text, "%.2f", ratio);
  std::printf("%-38s %11s  %-18s %11s %6s  %s\n", measure, value.c_str(), peer, peer_value.c_str(), ratio_text,
              goal);
}

// `pattern` must take exactly one double. The text is cut at 31 characters.
std::string format(const char* pattern, double value) {
  char text[32];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// The first `count` entries of the batch's input, for the runs on the
// terminal.
std::string terminal_input(int count) {
  const std::string path = bench::scratch_path("terminal-input");
  std::string text;
  // The entries are kept without their carriage returns, so each gets one back here. `count` must
  // not exceed the number of batch entries.
  for (int i = 0; i < count; ++i) text += bench::batch_input().entries[static_cast<std::size_t>(i)] + '\r';
  bench::write_file(path, text);
  return path;
}

struct Sections {
  bool batch = true, long_entries = true, short_run = true, echo = true, keys = true, micro = true;
};

// Every section when none is named.
bool parse_sections(int argc, char** argv, Sections& sections) {
  // argv[1] is the number of rounds, so section names start at argv[2] and can only follow a
  // number: "3 batch echo" runs those two sections with three rounds.
  if (argc <= 2) return true;
  // Once a section is named, the defaults are cleared and only the named ones are set again. An
  // unknown name returns false, and main answers with the usage line.
  sections = {false, false, false, false, false, false};
  for (int i = 2; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name == "batch") sections.batch = true;
    else if (name == "long") sections.long_entries = true;
    else if (name == "short") sections.short_run = true;
    else if (name == "echo") sections.echo = true;
    else if (name == "keys") sections.keys = true;
    else if (name == "micro") sections.micro = true;
    else return false;
  }
  return true;
}

// A row that could not be measured says so.
void unavailable_row(const char* measure, const char* peer, const char* why) {
  // The reason takes the place of the goal, and the ratio of 0 leaves its column blank.
  row(measure, "unavailable", peer, "unavailable", 0, why);
}

// One program and its run times in seconds, one element per round in each vector.
struct BatchProgram {
  const char* binary;
  std::vector<double> to_file, to_null;
};

// Whether each peer writes quilby's bytes for `input`.
bool peers_agree(const std::string& input, std::vector<BatchProgram>& programs, const char* input_name) {
  const std::string quilby_output = bench::scratch_path("quilby-output");
  const std::string peer_output = bench::scratch_path("peer-output");
  // quilby's own output is the reference, made afresh for each input before the peers run.
  bench::run_process(spec(QUILBY_BINARY, input, quilby_output));
  const std::string expected = file_text(quilby_output);
  // Starts at 1 because programs[0] has to be quilby. The peers share one output file, so each
  // one's bytes are compared before the next peer overwrites them.
  for (std::size_t i = 1; i < programs.size(); ++i) {
    bench::run_process(spec(programs[i].binary, input, peer_output));
    if (file_text(peer_output) != expected) {
      std::fprintf(stderr, "quilby_bench: %s writes other bytes than quilby on the %s\n", programs[i].binary,
                   input_name);
      return false;
    }
  }
  return true;
}

// Each program in turn, the order reversed every other round, once to a
// file and once to /dev/null.
void time_batch(const std::string& input, std::vector<BatchProgram>& programs, int rounds) {
  const std::string output = bench::scratch_path("batch-output");
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < programs.size(); ++k) {
      // With three programs, even rounds run 0, 1, 2 and odd rounds 2, 1, 0, so a steady drift of
      // the machine does not always favour the same place in the order.
      BatchProgram& program = programs[round % 2 == 0 ? k : programs.size() - 1 - k];
      program.to_file.push_back(bench::run_process(spec(program.binary, input, output)).seconds);
      program.to_null.push_back(bench::run_process(spec(program.binary, input)).seconds);
    }
  }
}

// Instructions per entry: from the processor's counters, or counted under
// callgrind where the machine has none; 0 when neither can.
double instructions_per_entry(const char* binary, const std::string& input, double entries, bool& by_callgrind) {
  const std::uint64_t counted = bench::count_process(spec(binary, input)).instructions;
  // `by_callgrind` is read as well as set. Once it is true, the counters' figure is ignored, so
  // that the programs counted after it are measured the same way.
  if (counted != 0 && !by_callgrind) return static_cast<double>(counted) / entries;
  by_callgrind = true;
  return static_cast<double>(bench::callgrind_instructions(spec(binary, input))) / entries;
}

// A file of the first `count` entries of `input`, for the counted runs.
std::string first_entries(const bench::BatchInput& input, int count) {
  // The path is the same on every call, so a new call replaces the file of the last. Finish the
  // counted runs of one input before asking for the next.
  const std::string path = bench::scratch_path("counted-input");
  std::string text;
  for (int i = 0; i < count; ++i) text += input.entries[static_cast<std::size_t>(i)] + '\r';
  bench::write_file(path, text);
  return path;
}

// Medians are in seconds. Only the printed text is rounded to whole milliseconds; callers take
// ratios from the unrounded medians.
std::string milliseconds(const std::vector<double>& runs) { return format("%.0f", median(runs) * 1e3); }

// Batch: quilby and both peers, each peer timed only once it writes
// quilby's bytes.
bool batch_rows(int rounds) {
  const bench::BatchInput& input = bench::batch_input();
  // The order matters: peers_agree takes the first as the reference, and the names below and the
  // counts further down go by these indexes.
  std::vector<BatchProgram> programs{{QUILBY_BINARY, {}, {}}, {TUNED_PEER_BINARY, {}, {}}, {C_PEER_BINARY, {}, {}}};
  // A peer that writes other bytes does other work, so its times would not compare. The section
  // ends here, before any timing.
  if (!peers_agree(input.path, programs, "varied batch")) return false;
  time_batch(input.path, programs, rounds);
  const BatchProgram& q = programs[0];
  const BatchProgram& tuned = programs[1];
  const BatchProgram& c = programs[2];
  row("batch, 1M entries, to a file (ms)", milliseconds(q.to_file), "hand-tuned peer", milliseconds(tuned.to_file),
      median(q.to_file) / median(tuned.to_file), "<= 1.00");
  row("batch, 1M entries, to a file (ms)", milliseconds(q.to_file), "exact C peer", milliseconds(c.to_file),
      median(q.to_file) / median(c.to_file), "<= 0.25");
  row("batch, 1M entries, to /dev/null (ms)", milliseconds(q.to_null), "hand-tuned peer",
      milliseconds(tuned.to_null), median(q.to_null) / median(tuned.to_null), "");
  row("batch, 1M entries, to /dev/null (ms)", milliseconds(q.to_null), "exact C peer", milliseconds(c.to_null),
      median(q.to_null) / median(c.to_null), "");

  std::vector<double> peaks;
  for (int run = 0; run < 3; ++run) {
    peaks.push_back(static_cast<double>(bench::peak_of_process(spec(QUILBY_BINARY, input.path, bench::scratch_path("batch-output")))));
  }
  // Memory is held to an absolute limit, so the row has no peer and no ratio.
  row("batch, peak memory (kB)", format("%.0f", median(peaks)), "", "", 0, "<= 1500 kB");

  // Counted on the first tenth of the entries: callgrind is slow.
  const std::string counted_input = first_entries(input, bench::batch_entries / 10);
  // Must match the number of entries in the counted file, 100,000 here, or the figures per entry
  // are wrong for every program.
  const double entries = bench::batch_entries / 10;
  bool by_callgrind = false;
  double counts[3];
  for (std::size_t i = 0; i < 3; ++i) counts[i] = instructions_per_entry(programs[i].binary, counted_input, entries, by_callgrind);
  // The counters of the first may have worked and those of a later not.
  if (by_callgrind) {
    // If the first program was counted by the counters and the second fell back to callgrind, the
    // two figures would not compare. The flag is set by now, so this pass counts all three under
    // callgrind.
    for (std::size_t i = 0; i < 3; ++i) counts[i] = instructions_per_entry(programs[i].binary, counted_input, entries, by_callgrind);
  }
  const char* measure = by_callgrind ? "batch, instructions/entry (callgrind)" : "batch, instructions per entry";
  // One missing count gives a single "unavailable" row and avoids dividing by 0. It does not fail
  // the section.
  if (counts[0] <= 0 || counts[1] <= 0 || counts[2] <= 0) {
    unavailable_row("batch, instructions per entry", "hand-tuned peer", "no counters, no valgrind");
  } else {
    row(measure, format("%.0f", counts[0]), "hand-tuned peer", format("%.0f", counts[1]), counts[0] / counts[1], "");
    row(measure, format("%.0f", counts[0]), "exact C peer", format("%.0f", counts[2]), counts[0] / counts[2], "");
  }
  return true;
}

// The long entries, each kind beside the hand-tuned peer, to a file.
bool long_rows(int rounds) {
  // `measure` is the label of the row; `name` goes into the message when a peer's output differs.
  struct Kind {
    bench::LongKind kind;
    const char* measure;
    const char* name;
  };
  const Kind kinds[] = {
      {bench::LongKind::decimals_255, "100k decimals of 255 chars (ms)", "255-character decimals"},
      {bench::LongKind::integers_255, "100k 255-digit integers (ms)", "255-digit integers"},
      {bench::LongKind::over_300, "100k entries over 300 chars (ms)", "entries over 300 characters"},
  };
  bool ok = true;
  for (const Kind& kind : kinds) {
    const std::string& path = bench::long_input(kind.kind).path;
    std::vector<BatchProgram> programs{{QUILBY_BINARY, {}, {}}, {TUNED_PEER_BINARY, {}, {}}, {C_PEER_BINARY, {}, {}}};
    if (!peers_agree(path, programs, kind.name)) {
      // A kind whose outputs differ fails the section but gets no times; the other kinds are still
      // measured.
      ok = false;
      continue;
    }
    time_batch(path, programs, rounds);
    row(kind.measure, milliseconds(programs[0].to_file), "hand-tuned peer", milliseconds(programs[1].to_file),
        median(programs[0].to_file) / median(programs[1].to_file), "<= 1.20");
    // The instructions of a tenth of them, which a loaded machine does not
    // blur.
    const std::string counted = first_entries(bench::long_input(kind.kind), bench::long_entries / 10);
    bool by_callgrind = false;
    const double entries = bench::long_entries / 10;
    const double q = instructions_per_entry(QUILBY_BINARY, counted, entries, by_callgrind);
    const double tuned = instructions_per_entry(TUNED_PEER_BINARY, counted, entries, by_callgrind);
    // The row is left out when either count is 0, and the section does not fail for it.
    if (q > 0 && tuned > 0) {
      row(by_callgrind ? "  instructions/entry (callgrind)" : "  instructions per entry", format("%.0f", q),
          "hand-tuned peer", format("%.0f", tuned), q / tuned, "");
    }
  }
  return ok;
}

// A batch on the terminal, with the printer echo on and off in turn.
bool echo_rows(int rounds, long& printed) {
  const std::string on_terminal = terminal_input(terminal_entries);
  std::vector<double> echo_on, echo_off;
  bool ok = true;
  for (int round = 0; round < rounds; ++round) {
    const bench::TerminalBatch on = bench::terminal_batch(QUILBY_BINARY, on_terminal, true);
    const bench::TerminalBatch off = bench::terminal_batch(QUILBY_BINARY, on_terminal, false);
    // Both runs are already done here, so a failure is remembered without skipping any. The times
    // of a failed run are still recorded.
    ok = ok && on.ok && off.ok;
    echo_on.push_back(on.seconds);
    echo_off.push_back(off.seconds);
    // Keeps the bytes of the latest run with the echo on; main prints the last round's figure.
    printed = on.printer_bytes;
  }
  // quilby is its own peer here: the ratio is the cost of the printer echo, 1.20 meaning a fifth
  // more time with it on.
  row("100k entries to a terminal (ms)", format("%.0f", median(echo_on) * 1e3), "printer echo off",
      format("%.0f", median(echo_off) * 1e3), median(echo_on) / median(echo_off), "<= 1.20, echo on");
  // An echo run that sent nothing to the printer did not measure the echo, so it fails the section
  // even when the runs themselves went well.
  return printed > 0 && ok;
}

// The short run: one empty entry, redirected in and out; quilby as this
// build links it and as distributions do, against the C library at run time.
bool short_rows() {
  std::vector<double> quilby_short, dynamic_quilby_short, hello_short, dynamic_short;
  std::vector<double> quilby_peak, dynamic_quilby_peak, hello_peak;
  bool ok = true;
  // The four programs run one after another within each pass, so that a change in the machine's
  // load falls on all of them alike.
  for (int run = 0; run < short_runs; ++run) {
    const bench::ProcessRun q = bench::run_process(spec(QUILBY_BINARY, bench::short_input()));
    const bench::ProcessRun dq = bench::run_process(spec(DYNAMIC_QUILBY_BINARY, bench::short_input()));
    const bench::ProcessRun h = bench::run_process(spec(HELLO_BINARY, bench::short_input()));
    const bench::ProcessRun d = bench::run_process(spec(DYNAMIC_HELLO_BINARY, bench::short_input()));
    // A program ended by a signal fails the section, but its time stays in the medians and the
    // rows are still printed.
    ok = ok && exited_well(q) && exited_well(dq) && exited_well(h) && exited_well(d);
    quilby_short.push_back(q.seconds);
    dynamic_quilby_short.push_back(dq.seconds);
    hello_short.push_back(h.seconds);
    dynamic_short.push_back(d.seconds);
  }
  // Peak memory comes from runs of its own, five for each program, apart from the timed ones.
  for (int run = 0; run < 5; ++run) {
    quilby_peak.push_back(static_cast<double>(bench::peak_of_process(spec(QUILBY_BINARY, bench::short_input()))));
    dynamic_quilby_peak.push_back(
        static_cast<double>(bench::peak_of_process(spec(DYNAMIC_QUILBY_BINARY, bench::short_input()))));
    hello_peak.push_back(static_cast<double>(bench::peak_of_process(spec(HELLO_BINARY, bench::short_input()))));
  }
  const auto microseconds = [](const std::vector<double>& runs) { return format("%.0f", median(runs) * 1e6); };
  row("short run (us)", microseconds(quilby_short), "static C hello", microseconds(hello_short),
      median(quilby_short) / median(hello_short), "<= 1.30");
  // Both peaks are shown, but the ratio is left blank because the goal is a fixed number of
  // kilobytes.
  row("short run, peak memory (kB)", format("%.0f", median(quilby_peak)), "static C hello",
      format("%.0f", median(hello_peak)), 0, "<= 1500 kB");
  row("short run, linked dynamically (us)", microseconds(dynamic_quilby_short), "static C hello",
      microseconds(hello_short), median(dynamic_quilby_short) / median(hello_short), "");
  row("short run, linked dynamically (us)", microseconds(dynamic_quilby_short), "dynamic C hello",
      microseconds(dynamic_short), median(dynamic_quilby_short) / median(dynamic_short), "");
  row("short run, linked dynamically (kB)", format("%.0f", median(dynamic_quilby_peak)), "static C hello",
      format("%.0f", median(hello_peak)), 0, "");
  return ok;
}

bool key_rows(std::size_t& back_to_back_keys, std::size_t& paced_keys) {
  // The two calls differ only in the last argument: 0 for the keys sent back to back, 20 for the
  // row "every 20 ms".
  const bench::KeystrokeLatencies back_to_back =
      bench::keystroke_latencies(QUILBY_BINARY, RAW_ECHO_BINARY, keystrokes, 0);
  const bench::KeystrokeLatencies paced =
      bench::keystroke_latencies(QUILBY_BINARY, RAW_ECHO_BINARY, keystrokes, 20);
  // Set before the check below, so that main's summary shows how many keys were measured even when
  // the section fails.
  back_to_back_keys = back_to_back.quilby.size();
  paced_keys = paced.quilby.size();
  // With no latencies there is no median to take, so neither row is printed, even if only one of
  // the two measures came back empty.
  if (back_to_back.quilby.empty() || paced.quilby.empty()) return false;
  row("keystroke, back to back (us)", format("%.0f", median(back_to_back.quilby) * 1e6), "raw echo",
      format("%.0f", median(back_to_back.peer) * 1e6), median(back_to_back.quilby) / median(back_to_back.peer),
      "<= 1.30");
  row("keystroke, every 20 ms (us)", format("%.0f", median(paced.quilby) * 1e6), "raw echo",
      format("%.0f", median(paced.peer) * 1e6), median(paced.quilby) / median(paced.peer), "<= 1.30");
  return true;
}

// The times are printed as nanoseconds without scaling. The function returns nothing, so this
// section cannot fail the run.
void micro_rows(int rounds) {
  const bench::MicroTimes micro = bench::micro_times(rounds);
  row("parse_single, batch entries (ns)", format("%.1f", micro.parse_single), "std::from_chars",
      format("%.1f", micro.from_chars), micro.parse_single / micro.from_chars, "<= 1.30");
  row("format_single, result seconds (ns)", format("%.1f", micro.format_seconds), "to_chars, 7 digits",
      format("%.1f", micro.to_chars_seconds), micro.format_seconds / micro.to_chars_seconds, "");
  row("format_single, whole numbers (ns)", format("%.1f", micro.format_whole), "to_chars, 7 digits",
      format("%.1f", micro.to_chars_whole), micro.format_whole / micro.to_chars_whole, "");
  row("statement hook (ns)", format("%.2f", micro.statement_hook), "", "", 0, "");
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, so a section name in first place ends in the usage
  // message.
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  Sections sections;
  // Rounds must be positive: the sections take medians over that many runs, and the echo section
  // needs at least one to report printer bytes.
  if (rounds <= 0 || !parse_sections(argc, argv, sections)) {
    std::fprintf(stderr, "usage: quilby_bench [rounds] [batch|long|short|echo|keys|micro ...]\n");
    return 2;
  }

  std::time_t now = std::time(nullptr);
  char date[64];
  // The time is broken down by gmtime, as the "UTC" in the pattern requires.
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  std::printf("quilby_bench, %s; %s\n", date, machine_line().c_str());
  std::printf("medians of runs interleaved with their peer's; ratio = quilby / peer\n\n");
  // The heading goes through row as well, so it lines up with the figures if the column widths
  // change.
  row("measure", "quilby", "peer", "peer", 0, "goal");
  // When the output goes to a file or a pipe, the heading would otherwise wait in the buffer while
  // the first section runs.
  std::fflush(stdout);

  bool ok = true;
  // These stay 0 when their sections are not chosen, and the summary then prints them as 0.
  long printed = 0;
  std::size_t back_to_back_keys = 0, paced_keys = 0;
  // The call stands to the left of `&& ok` here and below so that it runs even after an earlier
  // section has failed. With `ok` first, one failure would skip the sections that follow.
  if (sections.batch) ok = batch_rows(rounds) && ok;
  if (sections.long_entries) ok = long_rows(rounds) && ok;
  if (sections.echo) ok = echo_rows(rounds, printed) && ok;
  if (sections.short_run) ok = short_rows() && ok;
  if (sections.keys) ok = key_rows(back_to_back_keys, paced_keys) && ok;
  if (sections.micro) micro_rows(rounds);
  std::printf("\n%d batch rounds, %d short runs, %zu and %zu keys; both batch peers' output is quilby's,\n"
              "byte for byte, on every input they are timed on; the echo on the terminal sent %ld bytes\n"
              "to the printer file.\n",
              rounds, short_runs, back_to_back_keys, paced_keys, printed);
  // The exit code is 1 when a section failed and 2 for wrong arguments. The table and the summary
  // are printed before this check.
  if (!ok) {
    std::fprintf(stderr, "quilby_bench: a run failed\n");
    return 1;
  }
  return 0;
}

// quilby_bench: every benchmark in one run, each beside its peer measured in
// the same run, runs interleaved, and one table of medians and ratios. The
// machine may be shared and drift; only the ratios of one run count.
//
//   quilby_bench [rounds] [section ...]
//
// rounds: of the batch runs, 5 by default; sections: batch, short, echo,
// keys, micro (all of them by default), for a quicker look at one measure.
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

// Short runs and keystrokes have fixed counts; the rounds argument scales only the batch, echo and
// micro sections.
constexpr int short_runs = 200;
constexpr int keystrokes = 200;
constexpr int terminal_entries = 100'000;

// Binary mode keeps the carriage returns as they are, so two outputs can be compared byte for
// byte.
std::string file_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Output goes to /dev/null unless a path is given, which keeps the cost of writing a file out of
// the timed runs. Only the comparison at the start of batch_rows names output files.
bench::ProcessSpec spec(const char* binary, const std::string& input, const std::string& output = "/dev/null") {
  return {.binary = binary, .input = input, .output = output, .environment = {}};
}

// Accepts a normal exit with whatever status code; a run ended by a signal does not count as one.
bool exited_well(const bench::ProcessRun& run) { return WIFEXITED(run.status); }

// Describes the machine for the heading. Where /proc/cpuinfo cannot be read or has no model line,
// the processor stays "unknown processor".
std::string machine_line() {
  std::string model = "unknown processor";
  std::ifstream info("/proc/cpuinfo");
  for (std::string line; std::getline(info, line);) {
    if (line.rfind("model name", 0) == 0) {
      // Skips the colon and the blank after it, so "model name : X" yields "X".
      model = line.substr(line.find(':') + 2);
      break;
    }
  }
  // Starts at zero so that a failed getloadavg still leaves a number to print.
  double load[1] = {0};
  getloadavg(load, 1);
  char text[256];
  std::snprintf(text, sizeof text, "%s, %ld cores, load %.1f", model.c_str(), sysconf(_SC_NPROCESSORS_ONLN),
                load[0]);
  return text;
}

// Prints one line of the table in fixed column widths, the heading included. A ratio of 0 means
// that there is none to show and leaves its column blank; callers pass it for measures with no
// peer or with an absolute goal.
void row(const char* measure, const std::string& value, const char* peer, const std::string& peer_value,
         double ratio, const char* goal) {
  char ratio_text[16] = "";
  if (ratio > 0) std::snprintf(ratio_text, sizeof ratio_text, "%.2f", ratio);
  std::printf("%-34s %12s  %-26s %12s %7s  %s\n", measure, value.c_str(), peer, peer_value.c_str(), ratio_text,
              goal);
}

// The pattern must take exactly one double, as "%.0f" does: 12.6 becomes "13". Text beyond 31
// characters is cut off.
std::string format(const char* pattern, double value) {
  char text[32];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// The first `count` entries of the batch's input, for the runs on the
// terminal.
std::string terminal_input(int count) {
  // The count must not exceed batch_entries, since it indexes the batch's own list; the 100,000
  // used here is a tenth of it.
  const std::string path = bench::scratch_path("terminal-input");
  std::string text;
  for (int i = 0; i < count; ++i) text += bench::batch_input().entries[static_cast<std::size_t>(i)] + '\r';
  bench::write_file(path, text);
  return path;
}

// All sections start switched on, which is the state parse_sections leaves when the command line
// names none.
struct Sections {
  bool batch = true, short_run = true, echo = true, keys = true, micro = true;
};

// Every section when none is named.
bool parse_sections(int argc, char** argv, Sections& sections) {
  // The first argument is the number of rounds, so names begin at the second: "5 batch echo"
  // clears all five flags and then sets two. An unknown name returns false and main prints the
  // usage.
  if (argc <= 2) return true;
  sections = {false, false, false, false, false};
  for (int i = 2; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name == "batch") sections.batch = true;
    else if (name == "short") sections.short_run = true;
    else if (name == "echo") sections.echo = true;
    else if (name == "keys") sections.keys = true;
    else if (name == "micro") sections.micro = true;
    else return false;
  }
  return true;
}

// Batch: quilby and both peers in turn, round after round; the hand-tuned
// peer is timed only once it writes quilby's bytes.
bool batch_rows(int rounds) {
  const std::string& input = bench::batch_input().path;
  const std::string quilby_output = bench::scratch_path("quilby-output");
  const std::string peer_output = bench::scratch_path("peer-output");
  // These two runs are not timed. They write real files so that the outputs can be compared before
  // a measurement is taken; a mismatch ends the section with no rows printed.
  bench::run_process(spec(QUILBY_BINARY, input, quilby_output));
  bench::run_process(spec(TUNED_PEER_BINARY, input, peer_output));
  if (file_text(quilby_output) != file_text(peer_output)) {
    std::fprintf(stderr, "quilby_bench: the hand-tuned peer's output differs from quilby's\n");
    return false;
  }
  std::vector<double> quilby_batch, c_batch, tuned_batch;
  // Each round runs all three programs once, so a slow spell of the machine falls on all of them
  // rather than on one program's whole series.
  for (int round = 0; round < rounds; ++round) {
    quilby_batch.push_back(bench::run_process(spec(QUILBY_BINARY, input)).seconds);
    c_batch.push_back(bench::run_process(spec(C_PEER_BINARY, input)).seconds);
    tuned_batch.push_back(bench::run_process(spec(TUNED_PEER_BINARY, input)).seconds);
  }
  const double entries = bench::batch_entries;
  // Instructions are counted in separate runs after the timed ones. Dividing by the million
  // entries spreads start-up over them: 250 million instructions give 250 per entry.
  const double quilby_instructions =
      static_cast<double>(bench::count_process(spec(QUILBY_BINARY, input)).instructions) / entries;
  const double c_instructions =
      static_cast<double>(bench::count_process(spec(C_PEER_BINARY, input)).instructions) / entries;
  const double tuned_instructions =
      static_cast<double>(bench::count_process(spec(TUNED_PEER_BINARY, input)).instructions) / entries;

  const double q_batch = median(quilby_batch);
  row("batch, 1M entries (ms)", format("%.0f", q_batch * 1e3), "tight C peer", format("%.0f", median(c_batch) * 1e3),
      q_batch / median(c_batch), "<= 0.30 (aim 0.20)");
  row("batch, 1M entries (ms)", format("%.0f", q_batch * 1e3), "hand-tuned peer",
      format("%.0f", median(tuned_batch) * 1e3), q_batch / median(tuned_batch), "");
  // A count of 0 for the peer would make the division meaningless, so the ratio becomes 0 and row
  // leaves it blank.
  row("batch, instructions per entry", format("%.0f", quilby_instructions), "tight C peer",
      format("%.0f", c_instructions), c_instructions > 0 ? quilby_instructions / c_instructions : 0, "");
  row("batch, instructions per entry", format("%.0f", quilby_instructions), "hand-tuned peer",
      format("%.0f", tuned_instructions), tuned_instructions > 0 ? quilby_instructions / tuned_instructions : 0,
      "");
  return true;
}

// A batch on the terminal, with the printer echo on and off in turn.
bool echo_rows(int rounds, long& printed) {
  // The file is written once, before the rounds, so both settings read identical entries and its
  // preparation is not timed.
  const std::string on_terminal = terminal_input(terminal_entries);
  std::vector<double> echo_on, echo_off;
  bool ok = true;
  for (int round = 0; round < rounds; ++round) {
    const bench::TerminalBatch on = bench::terminal_batch(QUILBY_BINARY, on_terminal, true);
    const bench::TerminalBatch off = bench::terminal_batch(QUILBY_BINARY, on_terminal, false);
    // A failed run is remembered but does not stop the rounds; the row is still printed and the
    // result tells main.
    ok = ok && on.ok && off.ok;
    echo_on.push_back(on.seconds);
    echo_off.push_back(off.seconds);
    // Keeps the count of the latest run with the echo on, which main reports below the table.
    printed = on.printer_bytes;
  }
  row("100k entries to a terminal (ms)", format("%.0f", median(echo_on) * 1e3), "printer echo off",
      format("%.0f", median(echo_off) * 1e3), median(echo_on) / median(echo_off), "<= 1.20, echo on");
  // Requires bytes at the printer as well, since an echo that printed nothing would make the
  // comparison with echo off empty.
  return printed > 0 && ok;
}

// The short run: one empty entry, redirected in and out; quilby as this
// build links it and as distributions do, against the C library at run time.
bool short_rows() {
  std::vector<double> quilby_short, dynamic_quilby_short, hello_short, dynamic_short;
  std::vector<double> quilby_peak, dynamic_quilby_peak, hello_peak;
  bool ok = true;
  // Four programs run once in each pass, 800 processes in all, so the medians compare runs made
  // close together.
  for (int run = 0; run < short_runs; ++run) {
    const bench::ProcessRun q = bench::run_process(spec(QUILBY_BINARY, bench::short_input()));
    const bench::ProcessRun dq = bench::run_process(spec(DYNAMIC_QUILBY_BINARY, bench::short_input()));
    const bench::ProcessRun h = bench::run_process(spec(HELLO_BINARY, bench::short_input()));
    const bench::ProcessRun d = bench::run_process(spec(DYNAMIC_HELLO_BINARY, bench::short_input()));
    ok = ok && exited_well(q) && exited_well(dq) && exited_well(h) && exited_well(d);
    quilby_short.push_back(q.seconds);
    dynamic_quilby_short.push_back(dq.seconds);
    hello_short.push_back(h.seconds);
    dynamic_short.push_back(d.seconds);
  }
  // Peak memory comes from its own five runs through peak_of_process, apart from the timed ones,
  // and does not affect the returned result.
  for (int run = 0; run < 5; ++run) {
    quilby_peak.push_back(static_cast<double>(bench::peak_of_process(spec(QUILBY_BINARY, bench::short_input()))));
    dynamic_quilby_peak.push_back(
        static_cast<double>(bench::peak_of_process(spec(DYNAMIC_QUILBY_BINARY, bench::short_input()))));
    hello_peak.push_back(static_cast<double>(bench::peak_of_process(spec(HELLO_BINARY, bench::short_input()))));
  }
  // Times are kept in seconds: a median of 0.0005 is shown as 500.
  const auto microseconds = [](const std::vector<double>& runs) { return format("%.0f", median(runs) * 1e6); };
  row("short run (us)", microseconds(quilby_short), "static C hello", microseconds(hello_short),
      median(quilby_short) / median(hello_short), "<= 1.30");
  // The goal is an absolute size, so 0 is passed to leave the ratio blank although a peer's value
  // is shown.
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

// Measures the same number of keys twice, first without a pause and then with one of 20 ms. The
// counts go out through the references before the check for empty results, so main can report them
// even when this fails.
bool key_rows(std::size_t& back_to_back_keys, std::size_t& paced_keys) {
  const bench::KeystrokeLatencies back_to_back =
      bench::keystroke_latencies(QUILBY_BINARY, RAW_ECHO_BINARY, keystrokes, 0);
  const bench::KeystrokeLatencies paced =
      bench::keystroke_latencies(QUILBY_BINARY, RAW_ECHO_BINARY, keystrokes, 20);
  back_to_back_keys = back_to_back.quilby.size();
  paced_keys = paced.quilby.size();
  // Without latencies there is no median to take, so no rows are printed.
  if (back_to_back.quilby.empty() || paced.quilby.empty()) return false;
  row("keystroke, back to back (us)", format("%.0f", median(back_to_back.quilby) * 1e6), "raw echo",
      format("%.0f", median(back_to_back.peer) * 1e6), median(back_to_back.quilby) / median(back_to_back.peer),
      "<= 1.30");
  row("keystroke, every 20 ms (us)", format("%.0f", median(paced.quilby) * 1e6), "raw echo",
      format("%.0f", median(paced.peer) * 1e6), median(paced.quilby) / median(paced.peer), "<= 1.30");
  return true;
}

// Has no failure to report, unlike the other sections, so main leaves its result unchanged. The
// statement hook has no peer and thus no ratio.
void micro_rows(int rounds) {
  const bench::MicroTimes micro = bench::micro_times(rounds);
  row("parse_single, batch entries (ns)", format("%.1f", micro.parse_single), "std::from_chars",
      format("%.1f", micro.from_chars), micro.parse_single / micro.from_chars, "<= 1.30");
  row("format_single, result numbers (ns)", format("%.1f", micro.format_single), "std::to_chars, 7 digits",
      format("%.1f", micro.to_chars), micro.format_single / micro.to_chars, "");
  row("statement hook (ns)", format("%.2f", micro.statement_hook), "", "", 0, "");
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number becomes 0 and is refused below, so a section name can't stand in the
  // first place: "batch" alone prints the usage.
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  Sections sections;
  if (rounds <= 0 || !parse_sections(argc, argv, sections)) {
    std::fprintf(stderr, "usage: quilby_bench [rounds] [batch|short|echo|keys|micro ...]\n");
    return 2;
  }

  std::time_t now = std::time(nullptr);
  char date[64];
  // gmtime supplies the UTC that the pattern writes as fixed text.
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  std::printf("quilby_bench, %s; %s\n", date, machine_line().c_str());
  std::printf("medians of runs interleaved with their peer's; ratio = quilby / peer\n\n");
  row("measure", "quilby", "peer", "peer", 0, "goal");
  // Output to a pipe or file is buffered in full, so without this the heading would not appear
  // before the long runs begin.
  std::fflush(stdout);

  bool ok = true;
  long printed = 0;
  std::size_t back_to_back_keys = 0, paced_keys = 0;
  // Each call stands to the left of && so that it runs even after an earlier section has failed;
  // with ok first, one failure would skip the rest.
  if (sections.batch) ok = batch_rows(rounds) && ok;
  if (sections.echo) ok = echo_rows(rounds, printed) && ok;
  if (sections.short_run) ok = short_rows() && ok;
  if (sections.keys) ok = key_rows(back_to_back_keys, paced_keys) && ok;
  if (sections.micro) micro_rows(rounds);
  // Counts of sections that were not chosen keep their initial zeros here.
  std::printf("\n%d batch rounds, %d short runs, %zu and %zu keys; the hand-tuned peer's output is quilby's,\n"
              "byte for byte; the echo on the terminal sent %ld bytes to the printer file.\n",
              rounds, short_runs, back_to_back_keys, paced_keys, printed);
  // Status 1 means that a section failed, after the table is printed; status 2 above means a wrong
  // command line.
  if (!ok) {
    std::fprintf(stderr, "quilby_bench: a run failed\n");
    return 1;
  }
  return 0;
}

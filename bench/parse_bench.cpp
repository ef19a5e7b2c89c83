// Reading records, in bytes of input per second: the line reader alone, the
// fast scan against the C library's scan line by line, and read_samples
// (reader, scan and column) as an analysis calls it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/samples.h"

namespace quorv::detail {
namespace {

// Full-size inputs as simulations write them: 17 significant digits.
std::string one_column_input() {
  std::mt19937_64 rng(1);
  std::normal_distribution<double> noise(0, 1);
  std::string text;
  char line[64];
  double state = 0;
  for (int k = 0; k < MAX_POINTS; ++k) {
    state = 0.9 * state + noise(rng);
    // snprintf returns the length without the NUL, so append takes just the number and its
    // newline. "%.17g" needs at most 24 characters (sign, 17 digits, point, "e-308"), so the line
    // is never cut short and the returned length stays inside the buffer.
    text.append(line, std::snprintf(line, sizeof line, "%.17g\n", state));
  }
  return text;
}

std::string two_column_input() {
  std::mt19937_64 rng(2);
  std::normal_distribution<double> noise(0, 1);
  std::exponential_distribution<double> gap(1);
  std::string text;
  char line[96];
  double t = 0, state = 0;
  for (int k = 0; k < MAX_POINTS; ++k) {
    // The gaps are never negative, so the first column never decreases.
    t += gap(rng);
    state = 0.99 * state + noise(rng);
    text.append(line, std::snprintf(line, sizeof line, "%.17g %.17g\n", t, state));
  }
  return text;
}

// The first call builds both texts, whichever format it asks for; later calls return the same
// strings. Callers fetch their text before the timed loop, which keeps this cost out of the rate.
const std::string& input_for(const scan_format& format) {
  static const std::string one = one_column_input();
  static const std::string two = two_column_input();
  return format.columns == 1 ? one : two;
}

// The lines of the input, NUL-terminated, as the scan receives them.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  // Text after the last newline would be dropped; the generated inputs end in one, so no record is
  // lost. "1\n2\n" gives "1" and "2", and the search from position 4 then ends the loop.
  for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
    lines.emplace_back(text, begin, end - begin);
  return lines;
}

void set_bytes(benchmark::State& state, const std::string& text) {
  // Counts the whole text once per iteration, newlines included, so the timed loop must go through
  // all of it each time.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void line_reader(benchmark::State& state) {
  const std::string& text = input_for(one_number);
  for (auto _ : state) {
    input_reader input(text);
    std::string_view line;
    std::size_t count = 0;
    while (input.next_line(line)) count += line.size();
    benchmark::DoNotOptimize(count);
  }
  set_bytes(state, text);
}
BENCHMARK(line_reader)->Unit(benchmark::kMillisecond);

using scan_function = void (*)(const scan_format&, std::string_view, double&, double&);

// The C library's scan behind the same interface as the fast scan.
void scan_record_by_sscanf(const scan_format& format, std::string_view line, double& first,
                           double& second) {
  // Only the pointer is passed on, without the length, so `line` must end at a NUL, as the strings
  // from lines_of do.
  scan_record_plain(format, line.data(), first, second);
}

void scan_lines(benchmark::State& state, const scan_format& format, scan_function scan) {
  const std::string& text = input_for(format);
  // Split ahead of the loop, so that the scan alone is timed.
  const std::vector<std::string> lines = lines_of(text);
  for (auto _ : state) {
    double first = 0, second = 0, total = 0;
    for (const std::string& line : lines) {
      scan(format, line, first, second);
      total += first;
    }
    benchmark::DoNotOptimize(total);
    benchmark::DoNotOptimize(second);
  }
  set_bytes(state, text);
}
BENCHMARK_CAPTURE(scan_lines, fast_one_column, one_number, scan_record)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan_lines, sscanf_one_column, one_number, scan_record_by_sscanf)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan_lines, fast_two_columns, two_numbers, scan_record)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scan_lines, sscanf_two_columns, two_numbers, scan_record_by_sscanf)
    ->Unit(benchmark::kMillisecond);

void read_samples_run(benchmark::State& state, const scan_format& format) {
  const std::string& text = input_for(format);
  for (auto _ : state) {
    input_reader input(text);
    // The time includes allocating and zeroing the columns, MAX_POINTS doubles for each one the
    // format has.
    const sample_columns columns = read_samples(input, format);
    benchmark::DoNotOptimize(columns.count);
    benchmark::DoNotOptimize(columns.first.data());
  }
  set_bytes(state, text);
}
BENCHMARK_CAPTURE(read_samples_run, one_column, one_number)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_samples_run, two_columns, two_numbers)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorv::detail

// Option -r: read (time, value) pairs, analyse them, print the table and summary.
#include "app/commands/iaverage.h"

#include <cstdio>
#include <span>
#include <vector>

#include "app/samples.h"
#include "api/series_analyses.h"

namespace quorv::detail {

namespace {

void print_table(const uneven_summary& summary) {
  std::printf("%10lf %10lf\n", 0.0, 1.0);
  for (std::size_t b = 0; b < summary.smoothed.size(); ++b)
    std::printf("%10lf %10lf \n", summary.bin_centres[b], summary.smoothed[b]);
}

}  // namespace

void iaverage(input_reader& input, std::optional<double> bin_width) {
  const sample_columns columns = read_samples(input, two_numbers);
  // Times that decrease end the run here, before anything is printed.
  const uneven_summary summary = summary_of_uneven_series(columns.first_values(),
                                                          columns.second_values(), bin_width);
  print_table(summary);
  std::printf("# N: %d, Neff: %lf, corrected error: %lf, transient: %lf\n", columns.count,
              summary.effective_points, summary.corrected_error, summary.transient);
}

}  // namespace quorv::detail

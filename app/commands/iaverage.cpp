// Option -r: read (time, value) pairs, analyse them, print the table and summary.
#include "app/commands/iaverage.h"

#include <cstdio>
#include <span>
#include <vector>

#include "app/error.h"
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
  // Fewer than three bins leave no table to smooth and cut: the figures
  // would look like an answer and be none.
  if (bin_width && summary.lag_bin_count < 3)
    error("option --bin-width=DT: too wide, fewer than 3 lag bins fit in a third of the time span");
  print_table(summary);
  std::printf("# N: %d, Neff: %lf, corrected error: %lf, transient: %lf\n", columns.count,
              summary.effective_points, summary.corrected_error, summary.transient);
}

}  // namespace quorv::detail

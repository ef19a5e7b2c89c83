// Option -r: read (time, value) pairs, analyse them, print the table and summary.
#include "series/iaverage.h"

#include <cstdio>
#include <span>
#include <vector>

#include "front/samples.h"
#include "series/summaries.h"

namespace quorv {

namespace {

void print_table(const uneven_summary& summary) {
  std::printf("%10lf %10lf\n", 0.0, 1.0);
  for (std::size_t b = 0; b < summary.smoothed.size(); ++b)
    std::printf("%10lf %10lf \n", summary.bin_centres[b], summary.smoothed[b]);
}

}  // namespace

void iaverage(kernel form, std::optional<double> bin_width) {
  std::vector<double> t = new_column();
  std::vector<double> y = new_column();
  const int n = read_samples(two_numbers, t.data(), y.data(), [](int) {});
  // Times that decrease end the run here, before anything is printed.
  const uneven_summary summary =
      summarize_uneven_series(form, std::span(t).subspan(1, n), std::span(y).subspan(1, n),
                              bin_width);
  print_table(summary);
  std::printf("# N: %d, Neff: %lf, corrected error: %lf, transient: %lf\n", n,
              summary.effective_points, summary.corrected_error, summary.transient);
}

}  // namespace quorv

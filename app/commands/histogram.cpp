// Options -i and -w: read the values (and errors), print forty rows of centre and density.
#include "app/commands/histogram.h"

#include <cstdio>

#include "app/samples.h"
#include "api/histogram_tables.h"
#include "core/data_errors.h"

namespace quorv::detail {

namespace {

void print_densities(const density_histogram& h) {
  for (std::size_t b = 0; b < h.densities.size(); ++b)
    std::printf("%8.6lf   %8.6lf\n", h.centres[b], h.densities[b]);
}

}  // namespace

void histogram(input_reader& input) {
  print_densities(histogram_of(read_samples(input, one_number).first_values()));
}

void whistogram(input_reader& input) {
  // A zero error ends the run as soon as its record is read.
  const sample_columns columns = read_samples(input, two_numbers, [](double, double error) {
    if (error == 0) throw data_error(msg_zero_error);
  });
  print_densities(weighted_histogram_of(columns.first_values(), columns.second_values()));
}

}  // namespace quorv::detail

// Options -i and -w: read the values (and errors), print forty rows of centre and density.
#include "histogram/histogram.h"

#include <cstdio>
#include <span>
#include <vector>

#include "front/samples.h"
#include "quorv/quorv.hpp"

namespace quorv {

namespace {

void print_densities(const density_histogram& h) {
  for (std::size_t b = 0; b < h.densities.size(); ++b)
    std::printf("%8.6lf   %8.6lf\n", h.centres[b], h.densities[b]);
}

}  // namespace

void histogram() {
  std::vector<double> v = new_column();
  const int n = read_samples(one_number, v.data(), nullptr, [](int) {});
  print_densities(plain_histogram(std::span(v).subspan(1, n)));
}

void whistogram() {
  std::vector<double> v = new_column();
  std::vector<double> e = new_column();
  // A zero error ends the run as soon as its record is read.
  const int n = read_samples(two_numbers, v.data(), e.data(), [&](int k) {
    if (e[k] == 0) error(msg_zero_error);
  });
  print_densities(weighted_histogram(std::span(v).subspan(1, n), std::span(e).subspan(1, n)));
}

}  // namespace quorv

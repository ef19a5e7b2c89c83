// The histogram analyses: the forty-bin densities with their centres, and
// the library's functions on them.
#include "api/histogram_tables.h"

#include <stdexcept>

#include "core/densities.h"
#include "core/data_errors.h"

namespace quorv::detail {

namespace {

// Centre b and density b belong to the same bin, so range must be the one the densities were
// formed over. For values from 0 to 80 the bins are 2 wide and the centres run 1, 3, ... 79.
density_histogram with_centres(const density_bins& h, value_range range) {
  density_histogram result;
  result.centres.reserve(density_bin_count);
  for (int b = 0; b < density_bin_count; ++b) result.centres.push_back(bin_centre(range, b));
  result.densities.assign(h.begin(), h.end());
  return result;
}

void require_records(std::span<const double> values) {
  if (values.size() < 2) throw data_error(msg_not_enough_data);
}

}  // namespace

density_histogram histogram_of(std::span<const double> values) {
  // Comes before the range is sought, so that an empty span never reaches find_range.
  require_records(values);
  const value_range range = find_range(values);
  return with_centres(plain_densities(values, range), range);
}

density_histogram weighted_histogram_of(std::span<const double> values,
                                        std::span<const double> errors) {
  // The lengths are compared first, as the two spans are read pairwise later on. A single value
  // with an error of 0 then reports the zero error, not the lack of data.
  if (values.size() != errors.size())
    throw std::invalid_argument("weighted_histogram: values and errors differ in length");
  // Before the count: the program stops at such a record while reading.
  for (const double e : errors)
    if (e == 0) throw data_error(msg_zero_error);
  require_records(values);
  // The errors play no part in the range, so the bins are those of the plain histogram of the same
  // values.
  const value_range range = find_range(values);
  return with_centres(weighted_densities(values, errors, range), range);
}

}  // namespace quorv::detail

namespace quorv {

density_histogram plain_histogram(std::span<const double> values) {
  return detail::histogram_of(values);
}

density_histogram weighted_histogram(std::span<const double> values,
                                     std::span<const double> errors) {
  return detail::weighted_histogram_of(values, errors);
}

}  // namespace quorv

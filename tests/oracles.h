// The autocorrelation function and the correlation time by their
// definitions, as plain loops: the oracle of the tests and the
// differential fuzzer that hold the lag sums and the early stop to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorv_test {

// c(i) = (Σ_j (x(j) − mean)·(x(j + i) − mean) / ((n − i)·var) + 1/n) / (1 − 1/n)²,
// the products added one after another in increasing j.
inline double autocorrelation_by_definition(const std::vector<double>& x, double mean, double var,
                                            std::int64_t i) {
  const auto n = static_cast<std::int64_t>(x.size());
  double sum = 0;
  for (std::int64_t j = 0; j + i < n; ++j)
    sum += (x[static_cast<std::size_t>(j)] - mean) * (x[static_cast<std::size_t>(j + i)] - mean);
  return (sum / ((n - i) * var) + 1.0 / n) / ((1 - 1.0 / n) * (1 - 1.0 / n));
}

// c(0) … c(m), c(0) = 1.
inline std::vector<double> autocorrelation_table_by_definition(const std::vector<double>& x,
                                                               double mean, double var,
                                                               std::int64_t m) {
  std::vector<double> c(static_cast<std::size_t>(m) + 1);
  c[0] = 1;
  for (std::int64_t i = 1; i <= m; ++i)
    c[static_cast<std::size_t>(i)] = autocorrelation_by_definition(x, mean, var, i);
  return c;
}

// tau = 1 + 2·(c(1) + … + c(L)) over the leading run of positive values
// among c(1) … c(m), where c_of(i) gives c(i): the run ends at the first
// c(i) that is not greater than 0 (or not a number).
struct correlation_by_definition {
  double tau;
  std::int64_t run;  // L
};

template <class Autocorrelation>
correlation_by_definition correlation_time_by_definition(Autocorrelation c_of, std::int64_t m) {
  correlation_by_definition result{1, 0};
  for (std::int64_t i = 1; i <= m; ++i) {
    const double c = c_of(i);
    if (!(c > 0)) break;
    result.tau += 2 * c;
    result.run = i;
  }
  return result;
}

// The same over a whole table c(0) … c(m).
inline correlation_by_definition correlation_time_of_table(const std::vector<double>& c) {
  return correlation_time_by_definition([&](std::int64_t i) { return c[static_cast<std::size_t>(i)]; },
                                        static_cast<std::int64_t>(c.size()) - 1);
}

}  // namespace quorv_test

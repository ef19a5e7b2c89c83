// The Γ-method through the installed header: its forms agree with each
// other and with quorv --gamma, and a caller's mistakes are clear
// exceptions.
#include <gtest/gtest.h>

#include <quorv/quorv.hpp>

#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/ar1_series.h"
#include "tests/cli_runner.h"

namespace quorv_test {
namespace {

using values = std::vector<double>;
using spans = std::vector<std::span<const double>>;

// Reads two means without checking the size of m. The call without observables below must
// therefore be rejected before f is evaluated.
const quorv::derived_function ratio = [](std::span<const double> m) { return m[0] / m[1]; };

// Turns a result into integers so that EXPECT_EQ compares bit patterns. Comparing doubles would
// fail on the NaN q_value of a single replica and would take 0.0 and -0.0 as equal. The
// autocorrelation is appended last, so results with different numbers of lags differ in size as
// well.
std::vector<std::uint64_t> bits_of(const quorv::gamma_result& r) {
  std::vector<std::uint64_t> b = {
      std::bit_cast<std::uint64_t>(r.value), std::bit_cast<std::uint64_t>(r.error),
      std::bit_cast<std::uint64_t>(r.error_of_error),
      std::bit_cast<std::uint64_t>(r.correlation_time),
      std::bit_cast<std::uint64_t>(r.correlation_time_error),
      static_cast<std::uint64_t>(r.window), r.window_found, r.long_enough,
      static_cast<std::uint64_t>(r.count), static_cast<std::uint64_t>(r.replicas),
      std::bit_cast<std::uint64_t>(r.q_value)};
  for (const double v : r.autocorrelation) b.push_back(std::bit_cast<std::uint64_t>(v));
  return b;
}

TEST(library_gamma, one_chain_is_one_replica_and_one_column) {
  const values x = ar1(4, 5000, 0.9);
  const spans one = {x};
  const quorv::gamma_result chain = quorv::gamma_method(x);
  EXPECT_EQ(bits_of(chain), bits_of(quorv::gamma_method(quorv::replica_spans(one))));
  const values y = ar1(5, 5000, 0.9);
  const spans columns = {x, y};
  // Each of these is one observable with a single replica, whereas columns above lists two
  // observables directly. Both shapes must give identical bits. The spans only view x and y, which
  // have to outlive them.
  const spans xs = {x}, ys = {y};
  const std::vector<quorv::replica_spans> observables = {xs, ys};
  EXPECT_EQ(bits_of(quorv::derived_gamma_method(ratio, columns)),
            bits_of(quorv::derived_gamma_method(ratio, observables)));
  EXPECT_EQ(chain.replicas, 1);
  EXPECT_TRUE(std::isnan(chain.q_value));
}

// The program prints the library's figures.
TEST(library_gamma, the_program_prints_the_figures_of_the_library) {
  const std::string path = std::string(QUORV_EXAMPLES) + "/ar1_rho09.txt";
  values x;
  std::istringstream text(slurp(path));
  for (double v = 0; text >> v;) x.push_back(v);
  // Stops here if the example was not read in full, since the comparison below would then say
  // nothing useful.
  ASSERT_EQ(x.size(), 10000U);
  // S = 1.5 is run as the bare --gamma, so this also pins the default of the program to 1.5. 0.7
  // is passed explicitly.
  for (const double S : {1.5, 0.7}) {
    const quorv::gamma_result r = quorv::gamma_method(x, {.S = S, .window = {}});
    char line[512];
    // The verdict is fixed text, not taken from r, so the run must also judge the series as ok.
    // The cast to long long matches %lld whatever integer type the window has.
    std::snprintf(line, sizeof line,
                  "value: %.8g  error: %.8g +- %.2g  tau: %.8g +- %.2g  window: %lld  "
                  "N/tau: %.4g  verdict: ok\n",
                  r.value, r.error, r.error_of_error, r.correlation_time,
                  r.correlation_time_error, static_cast<long long>(r.window),
                  static_cast<double>(r.count) / r.correlation_time);
    const cli_result program =
        run_quorv({S == 1.5 ? "--gamma" : "--gamma=0.7"}, slurp(path));
    EXPECT_EQ(program.out, line);
    EXPECT_EQ(program.status, 0);
  }
}

TEST(library_gamma, what_f_throws_passes_through) {
  const values x = ar1(1, 100, 0.5);
  const spans columns = {x, x};
  // std::domain_error is no base of std::invalid_argument, so the test would notice if the library
  // turned the exception of f into its own kind.
  const quorv::derived_function failing = [](std::span<const double>) -> double {
    throw std::domain_error("f failed");
  };
  EXPECT_THROW(quorv::derived_gamma_method(failing, columns), std::domain_error);
}

TEST(library_gamma, mistakes_of_the_caller_are_invalid_arguments) {
  // The lengths 100 and 60 matter for the window limits below.
  const values x = ar1(1, 100, 0.5), y = ar1(2, 60, 0.5), one = {1.0}, none;
  const spans two = {x, y}, with_empty = {x, none}, with_one_value = {x, one}, no_replica;
  const spans xs = {x}, ys = {y}, xy = {x, y};
  const std::vector<quorv::replica_spans> different_lengths = {xs, ys};
  const std::vector<quorv::replica_spans> different_counts = {xs, xy};
  const std::vector<quorv::replica_spans> no_observable;
  const spans columns = {x, x};
  // Three components for two observables. A gradient needs one component for each.
  const values wrong_gradient = {1, 2, 3};
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The lambdas capture the locals by reference and run within this scope. Their order gives the
  // index printed on failure, counted from 0.
  const std::function<void()> calls[] = {
      [&] { quorv::gamma_method(quorv::replica_spans(with_empty)); },
      [&] { quorv::gamma_method(quorv::replica_spans(with_one_value)); },
      [&] { quorv::gamma_method(quorv::replica_spans(no_replica)); },
      [&] { quorv::derived_gamma_method(ratio, different_lengths); },
      [&] { quorv::derived_gamma_method(ratio, different_counts); },
      [&] { quorv::derived_gamma_method(ratio, no_observable); },
      [&] { quorv::derived_gamma_method(quorv::derived_function{}, columns); },
      [&] { quorv::derived_gamma_method(ratio, columns, {}, wrong_gradient); },
      [&] { quorv::gamma_method(x, {.S = -0.5, .window = {}}); },
      [&] { quorv::gamma_method(x, {.S = inf, .window = {}}); },
      [&] { quorv::gamma_method(x, {.S = nan, .window = {}}); },
      [&] { quorv::gamma_method(x, {.S = 1.5, .window = -1}); },
      [&] { quorv::gamma_method(x, {.S = 1.5, .window = 51}); },
      [&] { quorv::gamma_method(quorv::replica_spans(two), {.S = 1.5, .window = 31}); },
  };
  for (std::size_t k = 0; k < std::size(calls); ++k)
    EXPECT_THROW(calls[k](), std::invalid_argument) << "call " << k;
  // The largest window allowed is half the shortest replica. For 100 values 50 passes and 51 is
  // rejected; for replicas of 100 and 60 values the shorter one decides, so 30 passes and 31 is
  // rejected.
  EXPECT_NO_THROW(quorv::gamma_method(x, {.S = 1.5, .window = 50}));
  EXPECT_NO_THROW(quorv::gamma_method(quorv::replica_spans(two), {.S = 1.5, .window = 30}));
}

// One chain of fewer than 2 values is what the program calls "not enough data".
TEST(library_gamma, one_chain_of_one_value_is_not_enough_data) {
  for (const values& x : {values{}, values{1.0}}) {
    try {
      quorv::gamma_method(x);
      ADD_FAILURE() << "no exception";
    } catch (const quorv::data_error& e) {
      EXPECT_EQ(std::string(e.what()), "not enough data");
    }
    const spans columns = {x, x};
    // Too short a chain is a data error here too, unlike a one-value replica in a list of several,
    // which the test above expects as an invalid argument.
    EXPECT_THROW(quorv::derived_gamma_method(ratio, columns), quorv::data_error);
  }
  EXPECT_EQ(run_quorv({"--gamma"}, "1\n").err, report("not enough data"));
}

}  // namespace
}  // namespace quorv_test

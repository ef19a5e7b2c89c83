// The library called from eight threads at once gives each of them what one
// thread alone gets; built under ThreadSanitizer too, where any shared
// state that the calls touch shows as a race.
#include <gtest/gtest.h>

#include <quorv/quorv.hpp>

#include <bit>
#include <cstdint>
#include <latch>
#include <random>
#include <span>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/simd/vector_form.h"
#include "tests/ar1_series.h"

namespace {

constexpr int thread_count = 8;

using quorv_test::ar1;

std::vector<std::uint64_t> bits_of(const quorv::series_summary& s) {
  return {static_cast<std::uint64_t>(s.count),
          std::bit_cast<std::uint64_t>(s.mean),
          std::bit_cast<std::uint64_t>(s.variance),
          std::bit_cast<std::uint64_t>(s.plain_error),
          std::bit_cast<std::uint64_t>(s.correlation_time),
          std::bit_cast<std::uint64_t>(s.corrected_error),
          std::bit_cast<std::uint64_t>(s.corrected_error_divisor_n),
          std::bit_cast<std::uint64_t>(s.transient),
          static_cast<std::uint64_t>(s.positive_run)};
}

// Every thread starts at the same moment, with a series of its own, and
// the first call of the process (which picks the form of the hot loops) is
// among them. The reference results come after, one at a time.
TEST(library_threads, eight_threads_at_once_give_the_single_threaded_summaries) {
  std::vector<std::vector<double>> series;
  for (int i = 0; i < thread_count; ++i)
    series.push_back(ar1(static_cast<std::uint64_t>(i) + 1, 60000, i % 2 == 0 ? 0.9 : 0.99));
  // The same series twice: two threads on one read-only input.
  series[thread_count - 1] = series[0];

  std::vector<quorv::series_summary> at_once(thread_count);
  std::latch start(thread_count);
  std::vector<std::thread> threads;
  for (int i = 0; i < thread_count; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      at_once[static_cast<std::size_t>(i)] = quorv::summarize_series(series[static_cast<std::size_t>(i)]);
    });
  for (std::thread& t : threads) t.join();

  for (std::size_t i = 0; i < thread_count; ++i)
    EXPECT_EQ(bits_of(at_once[i]), bits_of(quorv::summarize_series(series[i]))) << "thread " << i;
  EXPECT_EQ(bits_of(at_once[0]), bits_of(at_once[thread_count - 1]));
}

// The form of the hot loops is one setting of the process: a test that
// holds one form while other threads analyse changes no bit of theirs (and,
// under ThreadSanitizer, shows no race on the setting).
TEST(library_threads, holding_a_form_while_threads_analyse_changes_no_bit) {
  const std::vector<double> x = ar1(3, 20000, 0.95);
  const std::vector<std::uint64_t> expected = bits_of(quorv::summarize_series(x));
  std::latch start(thread_count + 1);
  std::vector<int> differing(thread_count, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < thread_count; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      for (int round = 0; round < 20; ++round)
        if (bits_of(quorv::summarize_series(x)) != expected) ++differing[static_cast<std::size_t>(i)];
    });
  start.arrive_and_wait();
  for (int round = 0; round < 20; ++round)
    for (const quorv::detail::vector_form form : quorv::detail::supported_vector_forms()) {
      const quorv::detail::scoped_vector_form held(form);
      std::this_thread::yield();
    }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(differing, std::vector<int>(thread_count, 0));
}

}  // namespace

namespace {

// The Γ-method from eight threads at once, replicas and a derived quantity
// whose f each thread calls on its own.
TEST(library_threads, eight_threads_at_once_give_the_single_threaded_gamma_method) {
  const std::vector<double> a = ar1(11, 40000, 0.9), b = ar1(12, 30000, 0.9);
  const std::vector<std::span<const double>> replicas = {a, b};
  const std::vector<quorv::replica_spans> observables = {replicas, replicas};
  const quorv::derived_function ratio = [](std::span<const double> m) { return m[0] / (m[1] + 5); };
  const auto figures = [&](int i) {
    const quorv::gamma_result r = i % 2 == 0 ? quorv::gamma_method(quorv::replica_spans(replicas))
                                             : quorv::derived_gamma_method(ratio, observables);
    std::vector<std::uint64_t> bits = {std::bit_cast<std::uint64_t>(r.value),
                                       std::bit_cast<std::uint64_t>(r.error),
                                       std::bit_cast<std::uint64_t>(r.correlation_time),
                                       std::bit_cast<std::uint64_t>(r.q_value),
                                       static_cast<std::uint64_t>(r.window)};
    for (const double v : r.autocorrelation) bits.push_back(std::bit_cast<std::uint64_t>(v));
    return bits;
  };
  std::vector<std::vector<std::uint64_t>> at_once(thread_count);
  std::latch start(thread_count);
  std::vector<std::thread> threads;
  for (int i = 0; i < thread_count; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      at_once[static_cast<std::size_t>(i)] = figures(i);
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < thread_count; ++i)
    EXPECT_EQ(at_once[static_cast<std::size_t>(i)], figures(i)) << "thread " << i;
}

}  // namespace

namespace {

std::vector<std::uint64_t> bits_of(const quorv::gamma_result& r) {
  std::vector<std::uint64_t> bits = {std::bit_cast<std::uint64_t>(r.value),
                                     std::bit_cast<std::uint64_t>(r.error),
                                     std::bit_cast<std::uint64_t>(r.error_of_error),
                                     std::bit_cast<std::uint64_t>(r.correlation_time),
                                     std::bit_cast<std::uint64_t>(r.correlation_time_error),
                                     static_cast<std::uint64_t>(r.window),
                                     static_cast<std::uint64_t>(r.window_found)};
  for (const double v : r.autocorrelation) bits.push_back(std::bit_cast<std::uint64_t>(v));
  return bits;
}

std::vector<std::uint64_t> bits_of(const std::vector<double>& values) {
  std::vector<std::uint64_t> bits;
  for (const double v : values) bits.push_back(std::bit_cast<std::uint64_t>(v));
  return bits;
}

// One series on 1 … 16 threads, its lags split by blocks: series long
// enough that several threads are worth starting, with long runs of lags (a
// random walk, whose leading run and window reach far; rho = 0.999, whose
// window takes many rounds) and a short one (rho = 0.5), which the first
// block on one thread ends.
TEST(library_threads, one_series_gives_the_same_bits_on_any_number_of_threads) {
  const std::vector<double> walk = ar1(21, 16000, 1.0);
  const std::vector<double> slow = ar1(22, 30000, 0.999);
  const std::vector<double> fast = ar1(23, 30000, 0.5);
  const std::vector<std::span<const double>> replicas = {slow, walk};
  quorv::gamma_options given_window;  // a window known from the start: rounds that reach it at once
  given_window.window = 5000;
  for (const std::vector<double>* series : {&walk, &slow, &fast}) {
    const auto summary = bits_of(quorv::summarize_series(*series, 1));
    const auto gamma = bits_of(quorv::gamma_method(*series, {}, 1));
    const auto given = bits_of(quorv::gamma_method(*series, given_window, 1));
    const auto table = bits_of(quorv::autocorrelation(*series, 2000, 1));
    // Far more threads than processors (QUORV_NUM_THREADS may ask for any
    // number): only those the work pays for start, and no round grows with them.
    for (const int threads : {2, 3, 8, 16, 1 << 30}) {
      EXPECT_EQ(bits_of(quorv::summarize_series(*series, threads)), summary) << threads;
      EXPECT_EQ(bits_of(quorv::gamma_method(*series, {}, threads)), gamma) << threads;
      EXPECT_EQ(bits_of(quorv::gamma_method(*series, given_window, threads)), given) << threads;
      EXPECT_EQ(bits_of(quorv::autocorrelation(*series, 2000, threads)), table) << threads;
    }
  }
  const auto of_replicas = bits_of(quorv::gamma_method(quorv::replica_spans(replicas), {}, 1));
  for (const int threads : {3, 16})
    EXPECT_EQ(bits_of(quorv::gamma_method(quorv::replica_spans(replicas), {}, threads)),
              of_replicas);
  EXPECT_THROW(quorv::summarize_series(walk, -1), std::invalid_argument);
  EXPECT_THROW(quorv::gamma_method(walk, {}, -1), std::invalid_argument);
}

}  // namespace

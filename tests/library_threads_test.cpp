// The library called from eight threads at once gives each of them what one
// thread alone gets; built under ThreadSanitizer too, where any shared
// state that the calls touch shows as a race.
#include <gtest/gtest.h>

#include <quorv/quorv.hpp>

#include <bit>
#include <cstdint>
#include <latch>
#include <random>
#include <thread>
#include <vector>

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

}  // namespace

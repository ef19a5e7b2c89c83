// The threads of a call's rounds: every item taken once in every round,
// whatever the workers; a failure thrown again by its round, and the
// threads still good for the next.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "core/work_threads.h"

namespace quorv::detail {
namespace {

TEST(round_threads, each_round_takes_every_item_once_on_any_number_of_workers) {
  round_threads threads;
  for (const int workers : {1, 3, 8, 2, 16, 1}) {
    for (const std::int64_t items : {std::int64_t{0}, std::int64_t{1}, std::int64_t{7}, std::int64_t{1000}}) {
      std::vector<std::atomic<int>> taken(static_cast<std::size_t>(items));
      std::atomic<bool> worker_in_range{true};
      threads.run(workers, items, [&](int worker, std::int64_t item) {
        if (worker < 0 || worker >= workers) worker_in_range = false;
        ++taken[static_cast<std::size_t>(item)];
      });
      EXPECT_TRUE(worker_in_range) << workers;
      for (std::int64_t item = 0; item < items; ++item)
        EXPECT_EQ(taken[static_cast<std::size_t>(item)], 1) << workers << " " << items << " " << item;
    }
  }
}

TEST(round_threads, a_failure_is_thrown_by_its_round_and_the_next_round_runs) {
  round_threads threads;
  EXPECT_THROW(threads.run(4, 100,
                           [](int, std::int64_t item) {
                             if (item == 37) throw std::runtime_error("item 37");
                           }),
               std::runtime_error);
  std::atomic<std::int64_t> sum{0};
  threads.run(4, 100, [&](int, std::int64_t item) { sum += item; });
  EXPECT_EQ(sum, 4950);
  EXPECT_THROW(run_on_call_threads(3, 10, [](int, std::int64_t) { throw std::logic_error("each"); }),
               std::logic_error);
}

}  // namespace
}  // namespace quorv::detail

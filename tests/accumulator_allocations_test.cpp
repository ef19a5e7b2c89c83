// An accumulator's add allocates nothing, fresh, restored from its byte
// form, copied and after a merge: this program's operator new counts every
// allocation made while a test holds the count open.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "quorv/quorv.hpp"
#include "tests/replaced_operator_new.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

}  // namespace

void* quorv_test::allocate_block(std::size_t size, std::size_t alignment) {
  if (counting) ++allocations;
  return quorv_test::system_block(size, alignment);
}

namespace {

// The allocations of adding `values` (in runs of `run`) to `accumulator`.
long allocations_of_adding(quorv::series_accumulator& accumulator, const std::vector<double>& values,
                           std::size_t run) {
  allocations = 0;
  counting = true;
  for (std::size_t from = 0; from < values.size(); from += run)
    accumulator.add(std::span(values).subspan(from, std::min(run, values.size() - from)));
  counting = false;
  return allocations;
}

// Enough values to fill two blocks of lag sums (2^16 each) and part of a third.
std::vector<double> ramp(std::size_t n) {
  std::vector<double> values(n);
  for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<double>(i % 97) - 48.5;
  return values;
}

TEST(accumulator_allocations, add_allocates_nothing_however_the_accumulator_was_made) {
  const std::vector<double> values = ramp(150000);
  const std::vector<double> few = ramp(10);  // fewer than L: the heads not yet full
  constexpr std::int64_t max_lag = 64;
  for (const std::size_t run : {std::size_t{1}, std::size_t{1000}, values.size()}) {
    SCOPED_TRACE(run);
    quorv::series_accumulator fresh(max_lag);
    EXPECT_EQ(allocations_of_adding(fresh, values, run), 0);

    quorv::series_accumulator short_one(max_lag);
    short_one.add(few);
    quorv::series_accumulator restored = quorv::series_accumulator::from_bytes(short_one.to_bytes());
    EXPECT_EQ(allocations_of_adding(restored, values, run), 0);
    quorv::series_accumulator copied = short_one;
    EXPECT_EQ(allocations_of_adding(copied, values, run), 0);
    quorv::series_accumulator assigned(max_lag);
    assigned = short_one;
    EXPECT_EQ(allocations_of_adding(assigned, values, run), 0);

    quorv::series_accumulator merged(max_lag);
    merged.add(few);
    merged.merge(short_one);
    EXPECT_EQ(allocations_of_adding(merged, values, run), 0);
  }
}

}  // namespace

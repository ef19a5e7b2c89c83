// Threads started for one piece of work and joined at its end.
#include "core/work_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quorv::detail {

namespace {

// Items are handed out a few at a time, so that the counter is seldom
// contended, and in pieces small enough to even out the threads' loads.
std::int64_t items_per_turn(int workers, std::int64_t items) {
  return std::max<std::int64_t>(1, items / (std::int64_t{workers} * 16));
}

}  // namespace

void run_on_call_threads(int workers, std::int64_t items,
                 const std::function<void(int, std::int64_t)>& work) {
  const std::int64_t turn = items_per_turn(workers, items);
  std::atomic<std::int64_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr first_failure;
  std::mutex failure_lock;
  const auto worker = [&](int id) {
    try {
      for (std::int64_t first; !failed && (first = next.fetch_add(turn)) < items;)
        for (std::int64_t item = first; item < std::min(items, first + turn); ++item)
          work(id, item);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failure_lock);
      if (!first_failure) first_failure = std::current_exception();
      failed = true;
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(workers - 1));
  try {
    for (int id = 1; id < workers; ++id) threads.emplace_back(worker, id);
  } catch (const std::system_error&) {
    // Fewer threads than asked for: the results are the same, only later.
  }
  worker(0);
  for (std::thread& t : threads) t.join();
  if (first_failure) std::rethrow_exception(first_failure);
}

}  // namespace quorv::detail

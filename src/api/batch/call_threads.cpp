// Threads started for one batch and joined at its end: nothing outlives the
// call, so a process may fork between calls (as Dask's workers do).
#include "api/batch/call_threads.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace quorv::detail {

namespace {

int processors_available() {
  const int hardware = static_cast<int>(std::thread::hardware_concurrency());
#if defined(__linux__)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return hardware > 0 ? std::min(count, hardware) : count;
  }
#endif
  return std::max(hardware, 1);
}

// The value of QUORV_NUM_THREADS, 0 when it is not set.
int threads_from_environment() {
  const char* text = std::getenv("QUORV_NUM_THREADS");
  if (text == nullptr || *text == '\0') return 0;
  const char* end = text + std::strlen(text);
  int count = 0;
  const auto [stop, error] = std::from_chars(text, end, count);
  if (error != std::errc{} || stop != end || count < 1)
    throw std::invalid_argument("QUORV_NUM_THREADS must be a positive integer");
  return count;
}

// Items are handed out a few at a time, so that the counter is seldom
// contended, and in pieces small enough to even out the threads' loads.
std::int64_t items_per_turn(int workers, std::int64_t items) {
  return std::max<std::int64_t>(1, items / (std::int64_t{workers} * 16));
}

}  // namespace

int default_thread_count() {
  const int requested = threads_from_environment();
  return requested > 0 ? requested : processors_available();
}

int worker_count(std::int64_t items, int requested) {
  if (requested < 0) throw std::invalid_argument("threads must be positive, or 0 for the default");
  const int threads = requested == 0 ? default_thread_count() : requested;
  return static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(threads, items)));
}

void run_workers(int workers, std::int64_t items,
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

// Threads started for one piece of work and joined at its end.
#include "core/work_threads.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace quorv::detail {

namespace {

// Items are handed out a few at a time, so that the counter is seldom
// contended, and in pieces small enough to even out the threads' loads.
std::int64_t items_per_turn(int workers, std::int64_t items) {
  return std::max<std::int64_t>(1, items / (std::int64_t{workers} * 16));
}

// How long a thread that has finished its round watches for the next one
// before it sleeps: a caller's next round follows within microseconds,
// while waking a sleeping thread (or starting one) takes up to a
// millisecond on a virtual machine's idle cores.
constexpr std::chrono::microseconds watch_for_next_round{200};

}  // namespace

round_threads::~round_threads() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    round_.fetch_add(1, std::memory_order_release);
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void round_threads::run(int workers, std::int64_t items,
                        const std::function<void(int, std::int64_t)>& work) {
  start_threads(workers - 1);
  const int taking_part = std::min(workers, static_cast<int>(threads_.size()) + 1);
  {
    const std::lock_guard<std::mutex> hold(lock_);
    work_ = &work;
    items_ = items;
    turn_ = items_per_turn(taking_part, items);
    next_.store(0, std::memory_order_relaxed);
    failed_.store(false, std::memory_order_relaxed);
    first_failure_ = nullptr;
    taking_part_ = taking_part;
    busy_ = taking_part - 1;
    round_.fetch_add(1, std::memory_order_release);
  }
  wake_.notify_all();
  take_items(0);
  std::unique_lock<std::mutex> hold(lock_);
  finished_.wait(hold, [&] { return busy_ == 0; });
  work_ = nullptr;
  if (first_failure_) std::rethrow_exception(first_failure_);
}

void round_threads::start_threads(int wanted) {
  try {
    threads_.reserve(static_cast<std::size_t>(std::max(wanted, 0)));
    while (static_cast<int>(threads_.size()) < wanted) {
      const int id = static_cast<int>(threads_.size()) + 1;
      threads_.emplace_back([this, id] { serve(id); });
    }
  } catch (const std::system_error&) {
    // Fewer threads than asked for: the results are the same, only later.
  }
}

void round_threads::take_items(int id) {
  try {
    for (std::int64_t first; !failed_.load(std::memory_order_relaxed) &&
                             (first = next_.fetch_add(turn_, std::memory_order_relaxed)) < items_;)
      for (std::int64_t item = first; item < std::min(items_, first + turn_); ++item) (*work_)(id, item);
  } catch (...) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (!first_failure_) first_failure_ = std::current_exception();
    failed_.store(true, std::memory_order_relaxed);
  }
}

void round_threads::serve(int id) {
  std::uint64_t seen = 0;
  for (;;) {
    // Watch for the next round a little, then sleep until it comes.
    const auto until = std::chrono::steady_clock::now() + watch_for_next_round;
    while (round_.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < until) {
    }
    std::unique_lock<std::mutex> hold(lock_);
    wake_.wait(hold, [&] { return round_.load(std::memory_order_relaxed) != seen; });
    seen = round_.load(std::memory_order_relaxed);
    if (stopping_) return;
    if (id >= taking_part_) continue;  // not needed in this round
    hold.unlock();
    take_items(id);
    hold.lock();
    if (--busy_ == 0) finished_.notify_one();
  }
}

void run_on_call_threads(int workers, std::int64_t items,
                         const std::function<void(int, std::int64_t)>& work) {
  round_threads threads;
  threads.run(workers, items, work);
}

}  // namespace quorv::detail

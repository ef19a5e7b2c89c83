// The threads that a batch of series is spread over: each item is handed to
// one thread and writes its own result, so the results never depend on how
// many threads there are or which one took an item.
#pragma once

#include <cstdint>
#include <functional>

namespace quorv::detail {

// QUORV_NUM_THREADS when it is set, otherwise every processor that this
// process may run on (its CPU affinity, at most hardware_concurrency).
// Throws std::invalid_argument when QUORV_NUM_THREADS is not a positive
// integer.
int default_thread_count();

// The threads for `items` items: `requested`, or the default for 0, at most
// one per item and at least one. Throws std::invalid_argument for a
// negative request.
int worker_count(std::int64_t items, int requested);

// work(worker, item) for every item 0 … items − 1, on `workers` threads, the
// calling one among them (worker 0); worker is 0 … workers − 1, so that each
// thread can keep its own working memory. An exception thrown by the work
// stops the handing out and is thrown again here once every thread is done.
void run_workers(int workers, std::int64_t items,
                 const std::function<void(int, std::int64_t)>& work);

}  // namespace quorv::detail

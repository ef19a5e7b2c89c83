// Threads started for one call and joined before it returns: nothing
// outlives the call, so a process may fork between calls (as Dask's
// workers do). Each item writes its own result, so the results never
// depend on how many threads there are or which one took an item.
#pragma once

#include <cstdint>
#include <functional>

namespace quorv::detail {

// work(worker, item) for every item 0 … items − 1, on `workers` threads, the
// calling one among them (worker 0); worker is 0 … workers − 1, so that each
// thread can keep its own working memory. An exception thrown by the work
// stops the handing out and is thrown again here once every thread is done.
// A thread that cannot be started leaves its items to the others.
void run_on_call_threads(int workers, std::int64_t items,
                 const std::function<void(int, std::int64_t)>& work);

}  // namespace quorv::detail

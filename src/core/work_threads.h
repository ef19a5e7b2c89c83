// Threads started for one call and joined before it returns: nothing
// outlives the call, so a process may fork between calls (as Dask's
// workers do). Each item writes its own result, so the results never
// depend on how many threads there are or which one took an item.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorv::detail {

// Threads kept through the rounds of one call: started by the first round
// that needs them, parked between rounds, joined when this goes. A caller
// that sums in rounds pays for starting its threads once, not each round.
class round_threads {
 public:
  round_threads() = default;
  ~round_threads();
  round_threads(const round_threads&) = delete;
  round_threads& operator=(const round_threads&) = delete;

  // work(worker, item) for every item 0 … items − 1 on `workers` threads,
  // the calling one among them (worker 0), as run_on_call_threads below.
  void run(int workers, std::int64_t items, const std::function<void(int, std::int64_t)>& work);

 private:
  void start_threads(int wanted);
  void take_items(int id);
  void serve(int id);

  std::vector<std::thread> threads_;  // workers 1, 2, …
  std::mutex lock_;
  std::condition_variable wake_;      // a round has begun, or the end
  std::condition_variable finished_;  // the round's last thread is done
  std::atomic<std::uint64_t> round_{0};
  bool stopping_ = false;
  // The round: its work, items, the items taken at a turn, the next item.
  const std::function<void(int, std::int64_t)>* work_ = nullptr;
  std::int64_t items_ = 0;
  std::int64_t turn_ = 1;
  std::atomic<std::int64_t> next_{0};
  std::atomic<bool> failed_{false};
  std::exception_ptr first_failure_;
  int taking_part_ = 1;  // workers 0 … taking_part_ − 1 take items
  int busy_ = 0;         // threads of the round not yet done
};

// work(worker, item) for every item 0 … items − 1, on `workers` threads, the
// calling one among them (worker 0); worker is 0 … workers − 1, so that each
// thread can keep its own working memory. An exception thrown by the work
// stops the handing out and is thrown again here once every thread is done.
// A thread that cannot be started leaves its items to the others.
void run_on_call_threads(int workers, std::int64_t items,
                 const std::function<void(int, std::int64_t)>& work);

}  // namespace quorv::detail

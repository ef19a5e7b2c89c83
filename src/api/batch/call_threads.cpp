// How many threads a call may use: the caller's count, QUORV_NUM_THREADS or
// the processors this process may run on.
#include "api/batch/call_threads.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace quorv::detail {

namespace {

int processors_available() {
  // Read once: the library reads a file for it, and one series' call asks
  // for the count each time.
  static const int hardware = static_cast<int>(std::thread::hardware_concurrency());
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

}  // namespace

int default_thread_count() {
  const int requested = threads_from_environment();
  return requested > 0 ? requested : processors_available();
}

int thread_count(int requested) {
  if (requested < 0) throw std::invalid_argument("threads must be positive, or 0 for the default");
  return requested == 0 ? default_thread_count() : requested;
}

int worker_count(std::int64_t items, int requested) {
  const int threads = thread_count(requested);
  return static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(threads, items)));
}

}  // namespace quorv::detail

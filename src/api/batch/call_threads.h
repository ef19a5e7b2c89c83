// How many threads a call may use, and the threads themselves
// (core/work_threads.h): each item is handed to one thread and writes its
// own result, so the results never depend on how many threads there are.
#pragma once

#include <cstdint>

#include "core/work_threads.h"

namespace quorv::detail {

// QUORV_NUM_THREADS when it is set, otherwise every processor that this
// process may run on (its CPU affinity, at most hardware_concurrency).
// Throws std::invalid_argument when QUORV_NUM_THREADS is not a positive
// integer.
int default_thread_count();

// The threads that `requested` stands for: itself, or the default for 0.
// Throws std::invalid_argument for a negative request.
int thread_count(int requested);

// The threads for `items` items: `requested`, or the default for 0, at most
// one per item and at least one. Throws std::invalid_argument for a
// negative request.
int worker_count(std::int64_t items, int requested);

}  // namespace quorv::detail

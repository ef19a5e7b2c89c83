// The program's operator new, counted, with the allocation that
// QUORV_FAIL_ALLOCATION=k names (the k-th, from 1) failed; at exit the count
// goes to the file QUORV_ALLOCATION_COUNT_FILE names. Linked into a copy of
// the program for the test that fails each allocation in turn.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "tests/replaced_operator_new.h"

namespace {

std::atomic<long> allocations{0};

long allocation_to_fail() {
  static const long k = [] {
    const char* text = std::getenv("QUORV_FAIL_ALLOCATION");
    return text != nullptr ? std::atol(text) : 0L;
  }();
  return k;
}

}  // namespace

// Null for the allocation to fail, as for a system out of memory.
void* quorv_test::allocate_block(std::size_t size, std::size_t alignment) {
  if (++allocations == allocation_to_fail()) return nullptr;
  return quorv_test::system_block(size, alignment);
}

namespace {

struct count_at_exit {
  count_at_exit() = default;
  count_at_exit(const count_at_exit&) = delete;
  count_at_exit& operator=(const count_at_exit&) = delete;
  ~count_at_exit() {
    const char* path = std::getenv("QUORV_ALLOCATION_COUNT_FILE");
    if (path == nullptr) return;
    if (std::FILE* file = std::fopen(path, "w")) {
      std::fprintf(file, "%ld\n", allocations.load());
      std::fclose(file);
    }
  }
} const count_report;

}  // namespace

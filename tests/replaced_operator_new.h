// The allocation behind every replaced operator new: a program that links
// tests/replaced_operator_new.cpp defines it.
#pragma once

#include <cstddef>

namespace quorv_test {

// A block of `size` bytes aligned to `alignment`, or null (for which the
// throwing forms of new throw std::bad_alloc).
void* allocate_block(std::size_t size, std::size_t alignment);

// The block from the C library's malloc or aligned_alloc, null when it has none.
void* system_block(std::size_t size, std::size_t alignment);

}  // namespace quorv_test

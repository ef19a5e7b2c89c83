// Every replaceable operator new and delete, over the allocate_block of the
// program that links this file (tests/replaced_operator_new.h): one set of
// replacements for each program that watches its allocations.
#include "tests/replaced_operator_new.h"

#include <cstdlib>
#include <new>

namespace {

// The strongest alignment that new promises without an align_val_t argument: what the unaligned
// forms ask for, and the limit up to which malloc will do.
constexpr std::size_t plain = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

// Turns a null block into the exception that the throwing forms owe their callers; the nothrow
// forms skip this and hand the null on.
void* allocate_or_throw(std::size_t size, std::size_t alignment) {
  void* block = quorv_test::allocate_block(size, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void* quorv_test::system_block(std::size_t size, std::size_t alignment) {
  // new must give a non-null pointer even for 0 bytes, while malloc(0) may return null, which
  // would pass for a failure.
  if (size == 0) size = 1;
  if (alignment <= plain) return std::malloc(size);
  // The size is rounded up to a multiple of the alignment, as aligned_alloc in C11 requires: 100
  // bytes at 64 become (100 + 63) / 64 * 64 = 128.
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* operator new(std::size_t size) { return allocate_or_throw(size, plain); }
void* operator new[](std::size_t size) { return allocate_or_throw(size, plain); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate_or_throw(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate_or_throw(size, static_cast<std::size_t>(alignment));
}
// The nothrow forms are noexcept, so an exception escaping allocate_block would end the program in
// std::terminate; it has to report failure as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return quorv_test::allocate_block(size, plain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return quorv_test::allocate_block(size, plain);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return quorv_test::allocate_block(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
  return quorv_test::allocate_block(size, static_cast<std::size_t>(alignment));
}

// Every delete ends in free, which takes blocks of both malloc and aligned_alloc, so size and
// alignment can be ignored. An allocate_block must therefore return only blocks that free accepts,
// such as those of system_block. A null block is a no-op.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
// The nothrow deletes are what a nothrow new expression calls when the object's constructor
// throws.
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(block);
}

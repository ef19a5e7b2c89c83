// Run-time choice of the vector width, shared by every series kernel.
#include "series/vector_width.h"

namespace quorv {

// Asks the processor for its features at run time and keeps the widest width that passes in a
// function-local static, so detection runs once even when several threads make the first request.
bool vector_width_supported(vector_width width) {
  __builtin_cpu_init();
  switch (width) {
    case vector_width::avx512:
      return __builtin_cpu_supports("avx512f");
    case vector_width::avx2:
      return __builtin_cpu_supports("avx2");
    case vector_width::sse2:
      return true;
  }
  // Reached only by a value outside the enumerators, which counts as unsupported.
  return false;
}

namespace {

vector_width find_widest() {
#if !defined(QUORV_WIDEST_KERNEL_AVX2)
  if (vector_width_supported(vector_width::avx512)) return vector_width::avx512;
#endif
  if (vector_width_supported(vector_width::avx2)) return vector_width::avx2;
  return vector_width::sse2;
}

}  // namespace

vector_width widest_vector_width() {
  static const vector_width widest = find_widest();
  return widest;
}

}  // namespace quorv

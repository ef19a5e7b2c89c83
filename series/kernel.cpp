// Run-time choice of the form of the hot loops.
#include "series/kernel.h"

namespace quorv {

namespace {

bool vectors_in_base_architecture() {
#if defined(__x86_64__) || defined(__aarch64__)
  return true;
#else
  return false;
#endif
}

bool processor_has(kernel form) {
#if defined(__x86_64__)
  __builtin_cpu_init();
  // The vector comparisons of the pair loops turn AVX-512 masks into lanes,
  // which takes AVX-512DQ; every processor with AVX-512 but the first
  // many-core ones has it.
  if (form == kernel::v512)
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512dq") != 0;
  if (form == kernel::v256) return __builtin_cpu_supports("avx2") != 0;
#endif
  (void)form;
  return false;
}

kernel find_best() {
  for (const kernel form : {kernel::v512, kernel::v256, kernel::v128})
    if (kernel_supported(form)) return form;
  return kernel::plain;
}

}  // namespace

bool kernel_supported(kernel form) {
  switch (form) {
    case kernel::plain: return true;
    case kernel::v128: return vectors_in_base_architecture();
    case kernel::v256:
    case kernel::v512: return processor_has(form);
  }
  return false;
}

kernel best_kernel() {
  static const kernel best = find_best();
  return best;
}

std::vector<kernel> supported_kernels() {
  std::vector<kernel> forms;
  for (const kernel form : {kernel::plain, kernel::v128, kernel::v256, kernel::v512})
    if (kernel_supported(form)) forms.push_back(form);
  return forms;
}

const char* kernel_name(kernel form) {
  switch (form) {
    case kernel::plain: return "plain";
    case kernel::v128: return "v128";
    case kernel::v256: return "v256";
    case kernel::v512: return "v512";
  }
  return "unknown";
}

}  // namespace quorv

// quorv with the lag sums held to one form: `quorv_kernel FORM OPTIONS < data`,
// FORM one of plain, v128, v256, v512; the baseline of whole-run benchmarks.
#include <cstdio>
#include <string_view>

#include "front/run.h"
#include "series/kernel.h"

int main(int argc, char** argv) {
  for (const quorv::kernel form : quorv::supported_kernels()) {
    if (argc < 2 || std::string_view(argv[1]) != quorv::kernel_name(form)) continue;
    argv[1] = argv[0];
    return quorv::run(argc - 1, argv + 1, form);
  }
  std::fprintf(stderr, "usage: quorv_kernel FORM OPTIONS < data (FORM supported here:");
  for (const quorv::kernel form : quorv::supported_kernels())
    std::fprintf(stderr, " %s", quorv::kernel_name(form));
  std::fprintf(stderr, ")\n");
  return 2;
}

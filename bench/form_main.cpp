// quorv with the lag sums held to one form: `quorv_form FORM OPTIONS < data`,
// FORM one of plain, v128, v256, v512; the baseline of whole-run benchmarks.
#include <cstdio>
#include <string_view>

#include "app/line_reader.h"
#include "app/run.h"
#include "core/simd/vector_form.h"

int main(int argc, char** argv) {
  for (const quorv::detail::vector_form form : quorv::detail::supported_vector_forms()) {
    if (argc < 2 || std::string_view(argv[1]) != quorv::detail::vector_form_name(form)) continue;
    argv[1] = argv[0];
    const quorv::detail::scoped_vector_form held(form);
    quorv::detail::input_reader standard_input(0);
    return quorv::detail::run(argc - 1, argv + 1, standard_input);
  }
  std::fprintf(stderr, "usage: quorv_form FORM OPTIONS < data (FORM supported here:");
  for (const quorv::detail::vector_form form : quorv::detail::supported_vector_forms())
    std::fprintf(stderr, " %s", quorv::detail::vector_form_name(form));
  std::fprintf(stderr, ")\n");
  return 2;
}

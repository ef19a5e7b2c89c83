// A libFuzzer target over the option letters in QUORV_FUZZ_LETTERS.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_entry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quorv_fuzz::silence_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorv_fuzz::run_input(QUORV_FUZZ_LETTERS, data, size);
  return 0;
}

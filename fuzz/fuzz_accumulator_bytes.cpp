// A fuzz target of the accumulator's byte form: arbitrary bytes, given the
// hash that ends a valid form so that the checks behind it are reached,
// either are refused with std::invalid_argument or give an accumulator
// whose own byte form reads back to the same state, whose Γ-method runs,
// and which takes more values and merges. Anything else aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

#include "core/accumulated_gamma.h"
#include "core/lag_accumulator.h"
#include "quorv/quorv.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quorv::detail::lag_accumulator;
  std::vector<unsigned char> bytes(data, data + size);
  const std::uint64_t hash = lag_accumulator::byte_form_hash(bytes);
  for (int k = 0; k < 8; ++k) bytes.push_back(static_cast<unsigned char>(hash >> (8 * k)));
  lag_accumulator restored(1, 1);
  try {
    restored = lag_accumulator::deserialised(bytes);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  if (!(lag_accumulator::deserialised(restored.serialised()) == restored)) std::abort();
  if (restored.observables() == 1 && restored.count() >= 2) {
    const lag_accumulator* replicas[] = {&restored};
    static_cast<void>(quorv::detail::accumulated_gamma_analysis(replicas, {}, {}));
  }
  const std::vector<double> more(static_cast<std::size_t>(3 * restored.observables()), 0.5);
  lag_accumulator later(restored.max_lag(), restored.observables());
  later.add(more.data(), 3, restored.observables(), 1);
  restored.merge(later);
  restored.add(more.data(), 3, restored.observables(), 1);
  return 0;
}

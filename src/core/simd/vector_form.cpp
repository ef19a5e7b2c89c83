// Run-time choice of the form of the hot loops.
#include "core/simd/vector_form.h"

#include <atomic>
#include <stdexcept>

namespace quorv::detail {

namespace {

constexpr vector_form every_form[] = {vector_form::plain, vector_form::v128, vector_form::v256,
                                      vector_form::v512};

bool vectors_in_base_architecture() {
#if defined(__x86_64__) || defined(__aarch64__)
  return true;
#else
  return false;
#endif
}

bool processor_has(vector_form form) {
#if defined(__x86_64__)
  __builtin_cpu_init();
  // The vector comparisons of the pair loops turn AVX-512 masks into lanes,
  // which takes AVX-512DQ; every processor with AVX-512 but the first
  // many-core ones has it.
  if (form == vector_form::v512)
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512dq") != 0;
  if (form == vector_form::v256) return __builtin_cpu_supports("avx2") != 0;
#endif
  (void)form;
  return false;
}

// The form a scoped_vector_form holds, or 0 when none is held. An atomic, as
// analyses on other threads read it while a test sets it.
std::atomic<int> held_form{0};

vector_form find_best() {
  vector_form best = vector_form::plain;
  for (const vector_form form : every_form)
    if (vector_form_supported(form)) best = form;
  return best;
}

}  // namespace

bool vector_form_supported(vector_form form) {
  if (form == vector_form::plain) return true;
  if (form == vector_form::v128) return vectors_in_base_architecture();
  return processor_has(form);
}

vector_form best_vector_form() {
  static const vector_form best = find_best();
  return best;
}

vector_form active_vector_form() {
  const int held = held_form.load(std::memory_order_relaxed);
  return held != 0 ? static_cast<vector_form>(held) : best_vector_form();
}

scoped_vector_form::scoped_vector_form(vector_form form) : previous_(0) {
  if (!vector_form_supported(form))
    throw std::invalid_argument("this processor does not run the vector form requested");
  previous_ = held_form.exchange(static_cast<int>(form), std::memory_order_relaxed);
}

scoped_vector_form::~scoped_vector_form() {
  held_form.store(previous_, std::memory_order_relaxed);
}

std::vector<vector_form> supported_vector_forms() {
  std::vector<vector_form> forms;
  for (const vector_form form : every_form)
    if (vector_form_supported(form)) forms.push_back(form);
  return forms;
}

const char* vector_form_name(vector_form form) {
  constexpr const char* names[] = {"plain", "v128", "v256", "v512"};
  for (int k = 0; k < 4; ++k)
    if (every_form[k] == form) return names[k];
  return "unknown";
}

}  // namespace quorv::detail

// The forms the hot loops are built in, and the one process-wide setting
// that picks the form they run in.
#pragma once

#include <vector>

namespace quorv::detail {

// The plain scalar loop, or one of the vector widths that the hot loops are
// instantiated for; the value is the number of doubles per register. Every
// form gives the same bits; they differ in speed only.
enum class vector_form { plain = 1, v128 = 2, v256 = 4, v512 = 8 };

// Doubles per register in `form`.
constexpr int lanes_of(vector_form form) { return static_cast<int>(form); }

// Whether this processor runs the form: v256 and v512 on x86-64 with AVX2
// and AVX-512F with AVX-512DQ; v128 wherever 128-bit vectors are part of the base
// architecture (x86-64, aarch64); plain everywhere.
bool vector_form_supported(vector_form form);

// The form every analysis uses unless told otherwise: the widest one
// supported, found once per process (x86-64: by the processor's features;
// aarch64: the 128-bit NEON form; any other target: the plain loops).
vector_form best_vector_form();

// The form every hot loop runs in now: the one a scoped_vector_form holds,
// or else best_vector_form(). Read at each dispatch; safe from any thread.
vector_form active_vector_form();

// Holds every hot loop of the process in `form` for this object's lifetime,
// then restores the form held before: how tests and benchmarks run the
// loops form by form (several threads may run analyses meanwhile; a form
// held by two objects at once, from two threads, is not meant). Throws
// std::invalid_argument for a form this processor does not run.
class scoped_vector_form {
 public:
  explicit scoped_vector_form(vector_form form);
  ~scoped_vector_form();
  scoped_vector_form(const scoped_vector_form&) = delete;
  scoped_vector_form& operator=(const scoped_vector_form&) = delete;

 private:
  int previous_;
};

// Every supported form, the plain loop first: what tests and benchmarks run.
std::vector<vector_form> supported_vector_forms();

// "plain", "v128", "v256" or "v512".
const char* vector_form_name(vector_form form);

}  // namespace quorv::detail
